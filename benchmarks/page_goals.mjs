// The page's goals, in headless chromium on this machine:
//  - from the page's load (navigation start) to the first question drawn;
//  - from the last answer to the largest table's last row drawn, and the
//    longest task on the page's main thread meanwhile ("longtask");
//  - from the final Enter to that table's plot drawn (its fit a polyline
//    of 32767 vertices), and the longest task meanwhile;
//  - the bytes of everything the page loads, gzip -9.
// Usage: node benchmarks/page_goals.mjs [rounds]   (after the wasm preset)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch, pageDir, pageUrl} from '../tests/web/browser.mjs';

const rounds = Number(process.argv[2] || 15);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;

const {browser} = await launch();
const loaded = new Set();
const firstQuestion = [];
const table = [];
const longest = [];
const plot = [];
const plotLongest = [];
for (let round = 0; round < rounds; round++) {
  const page = await browser.newPage();
  page.on('request', (r) => loaded.add(r.url()));
  await page.addInitScript(() => {
    window.mnkLongTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.mnkLongTasks.push({start: e.startTime, duration: e.duration});
    }).observe({type: 'longtask', buffered: true});
  });
  await page.goto(pageUrl);
  await page.waitForFunction(() => window.mnkTimes && window.mnkTimes.waits.length > 0);
  firstQuestion.push(await page.evaluate(() => window.mnkTimes.waits[0]));
  await page.fill('#data-file', '0 1\n1 3\n2 5\n');
  await page.click('#run');
  await page.waitForFunction(() => window.mnkTimes.waits.length > 0);
  await page.keyboard.type('3 1\r');
  await page.waitForFunction(() => window.mnkTimes.waits.length > 1);
  await page.keyboard.type('0 32766\r1');
  await page.waitForTimeout(100);
  const waits = await page.evaluate(() => window.mnkTimes.waits.length);
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => window.mnkTimes.waits.length > n, waits, {timeout: 30000});
  const r = await page.evaluate(() => {
    const answer = window.mnkTimes.keys[window.mnkTimes.keys.length - 1];
    const drawn = window.mnkTimes.waits[window.mnkTimes.waits.length - 1];
    const during = window.mnkLongTasks.filter((t) => t.start + t.duration > answer && t.start < drawn);
    return {ms: drawn - answer, longest: Math.max(0, ...during.map((t) => t.duration))};
  });
  table.push(r.ms);
  longest.push(r.longest);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.mnkTimes.plot !== null, null, {timeout: 30000});
  await page.waitForTimeout(200);  // a long task is told when it has ended
  const p = await page.evaluate(() => {
    const enter = window.mnkTimes.keys[window.mnkTimes.keys.length - 1];
    const drawn = window.mnkTimes.plot;
    const during = window.mnkLongTasks.filter((t) => t.start + t.duration > enter && t.start < drawn);
    return {ms: drawn - enter, longest: Math.max(0, ...during.map((t) => t.duration)),
      shown: document.querySelector('#plot svg') !== null};
  });
  if (!p.shown) throw new Error('the largest table\'s plot is not shown');
  plot.push(p.ms);
  plotLongest.push(p.longest);
  await page.close();
}
await browser.close();

let total = 0;
const files = [];
for (const url of loaded) {
  if (!url.startsWith('file://')) continue;
  const file = decodeURIComponent(new URL(url).pathname);
  const gz = zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
  total += gz;
  files.push(`${path.relative(pageDir, file)} ${gz}`);
}
console.log(`rounds: ${rounds}`);
console.log(`load to first question drawn: median ${median(firstQuestion).toFixed(1)} ms ` +
  `(${spread(firstQuestion)}), goal <= 250`);
console.log(`last answer to the largest table drawn: median ${median(table).toFixed(1)} ms ` +
  `(${spread(table)}), goal <= 300`);
console.log(`longest main-thread task meanwhile: median ${median(longest).toFixed(1)} ms, ` +
  `worst ${Math.max(...longest).toFixed(1)}, goal < 100 (0: none over 50 ms)`);
console.log(`final Enter to the largest table's plot drawn: median ${median(plot).toFixed(1)} ms ` +
  `(${spread(plot)}); longest task meanwhile: median ${median(plotLongest).toFixed(1)} ms, ` +
  `worst ${Math.max(...plotLongest).toFixed(1)}, goal < 100`);
console.log(`everything the page loads, gzip -9: ${total} bytes (${(total / 1024).toFixed(1)} KiB), ` +
  `goal <= 400 KB: ${files.join(', ')}`);
