// The page in headless chromium against the native program on an 80x25
// pseudo-terminal: the same dialogues, typed as keys on the page's terminal,
// give the same bytes (window.mnkOutput) and the same final screen, error
// locations aside (they are per build). Run: node --test tests/web/
//
// MNK_BINARY names the native binary (else the default build).
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch, pageDir, pageUrl} from './browser.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, '../..');
const native = process.env.MNK_BINARY || path.join(root, 'build/default/mnk');
const sample = fs.readFileSync(path.join(root, 'data/данные.txt'));
const typical = Buffer.from('0 1\r\n1 3\r\n2 5\r\n');

// What each key the page is typed sends as a terminal's bytes.
const KeyBytes = {
  Enter: '\r', Backspace: '\x7f', Escape: '\x1b', Tab: '\t', ArrowLeft: '\x1b[D', F1: '\x1bOP',
  'Control+A': '\x01', 'Control+C': '\x03', 'Control+D': '\x04', 'Control+F': '\x06',
  'Control+H': '\x08', 'Control+P': '\x10', 'Control+S': '\x13',
};

// A chunk is typed at once; the chunks of a case come a pause apart. In a
// chunk, {Name} is a key (KeyBytes), anything else is typed text.
function tokens(chunk) {
  return chunk.split(/(\{[^}]+\})/).filter((t) => t !== '');
}

function chunkBytes(chunk) {
  return Buffer.from(tokens(chunk).map((t) => t.startsWith('{') ? KeyBytes[t.slice(1, -1)] : t)
      .join(''), 'utf8');
}

const location = /(Runtime error \d{3} at )[0-9A-F]{4}:[0-9A-F]{4}/g;
const masked = (text) => text.replace(location, '$1SSSS:OOOO');

function runNative(testCase) {
  const input = JSON.stringify({
    data: (testCase.data || sample).toString('base64'),
    chunks: testCase.chunks.map((c) => chunkBytes(c).toString('base64')),
    pauseMs: testCase.pauseMs || 150,
    ...(testCase.interruptAfterMs !== undefined ? {interruptAfterMs: testCase.interruptAfterMs} : {}),
  });
  const out = execFileSync('python3', [path.join(here, 'native_pty.py')],
      {input, env: {...process.env, MNK_BINARY: native}, maxBuffer: 1 << 26});
  const result = JSON.parse(out);
  const bytes = Buffer.concat([Buffer.from(result.screen, 'base64'),
    Buffer.from(result.stdout, 'base64')]);
  return {status: result.status, bytes: bytes.toString('latin1')};
}

let browser;
before(async () => {
  assert.ok(fs.existsSync(path.join(pageDir, 'index.html')), 'build the wasm preset first');
  ({browser} = await launch());
});
after(async () => { await browser.close(); });

async function openPage(url = pageUrl) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await waitForQuestion(page);
  return {page, errors};
}

async function waitForQuestion(page) {
  await page.waitForFunction(() => window.mnkTimes && window.mnkTimes.waits.length > 0);
}

async function typeChunk(page, chunk) {
  for (const t of tokens(chunk)) {
    if (t.startsWith('{')) await page.keyboard.press(t.slice(1, -1));
    else await page.keyboard.type(t);
  }
}

// The run's bytes (latin1), its status and its final screen.
async function pageRun(page, testCase) {
  if (testCase.file) {
    await page.setInputFiles('#data-file-open',
        {name: 'points.txt', mimeType: 'text/plain', buffer: testCase.data});
    await page.waitForFunction(() => !document.getElementById('data-file').value.startsWith('0   1.1'));
    await page.click('#run');
    await waitForQuestion(page);
  } else if (testCase.data) {
    await page.fill('#data-file', testCase.data.toString('utf8'));
    await page.click('#run');
    await waitForQuestion(page);
  }
  for (const chunk of testCase.chunks) {
    await typeChunk(page, chunk);
    await page.waitForTimeout(testCase.pauseMs || 150);
  }
  if (testCase.interruptAfterMs !== undefined) {
    await page.waitForTimeout(testCase.interruptAfterMs);
    await page.keyboard.press('Control+C');
  }
  await page.waitForFunction(() => window.mnkStatus !== null, null, {timeout: 20000});
  return page.evaluate(async () => {
    const bytes = window.mnkOutput;
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    await new Promise((resolve) => window.mnkTerminal.write('', resolve));
    return {status: window.mnkStatus, bytes: text, screen: screenOf(window.mnkTerminal),
      statusLine: document.getElementById('status').textContent};
    function screenOf(term) {
      const buffer = term.buffer.active;
      const lines = [];
      for (let i = 0; i < term.rows; i++) lines.push(buffer.getLine(buffer.baseY + i).translateToString(true));
      return lines;
    }
  });
}

// The native bytes on a terminal widget of the page's kind: its final screen.
async function screenOfBytes(page, latin1) {
  return page.evaluate(async (text) => {
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    const holder = document.createElement('div');
    document.body.appendChild(holder);
    const term = new Terminal({cols: 80, rows: 25, scrollback: 1000});
    term.open(holder);
    await new Promise((resolve) => term.write(bytes, resolve));
    const buffer = term.buffer.active;
    const lines = [];
    for (let i = 0; i < term.rows; i++) lines.push(buffer.getLine(buffer.baseY + i).translateToString(true));
    term.dispose();
    holder.remove();
    return lines;
  }, latin1);
}

const largest = ['3 1{Enter}', '0 32766{Enter}1{Enter}'];
const cases = [
  {name: 'the sample', chunks: ['5{Enter}', '2{Enter}', '0 4{Enter}', '0.5{Enter}', '{Enter}']},
  {name: 'answers typed ahead', chunks: ['5 2 0 4 0.5{Enter}{Enter}']},
  {name: 'answers typed ahead, line by line', chunks: ['5{Enter}2{Enter}0 4{Enter}0.5{Enter}{Enter}']},
  {name: 'Backspace', data: typical, chunks: ['3 1{Enter}1 2{Enter}5{Backspace}1{Enter}', '{Enter}']},
  {name: 'Ctrl-H', data: typical, chunks: ['3 1{Enter}1 2{Enter}5{Control+H}1{Enter}', '{Enter}']},
  {name: 'Ctrl-S', data: typical, chunks: ['3 1{Enter}1 2{Enter}5{Control+S}1{Enter}', '{Enter}']},
  {name: 'Esc, alone', data: typical, chunks: ['3 1{Enter}1 2{Enter}55{Escape}', '1{Enter}', '{Enter}']},
  {name: 'Esc then a key at once', data: typical, chunks: ['3 1{Enter}1 2{Enter}55{Escape}1{Enter}', '{Enter}']},
  {name: 'Ctrl-A', data: typical, chunks: ['3 1{Enter}1 2{Enter}55{Control+A}1{Enter}', '{Enter}']},
  {name: 'Ctrl-D', data: typical, chunks: ['3 1{Enter}1 2{Enter}{Control+D}{Enter}', '{Enter}']},
  {name: 'Ctrl-F', data: typical, chunks: ['3 1{Enter}1 2{Enter}{Control+F}{Enter}', '{Enter}']},
  {name: 'cursor and function keys, Tab, Ctrl-P', data: typical,
    chunks: ['3 1{Enter}1 2{Enter}1{ArrowLeft}{F1}{Tab}{Control+P}{Enter}', '{Enter}']},
  {name: '126 characters', data: typical, chunks: ['1'.repeat(130) + '{Enter}']},
  {name: 'Ctrl-C first', chunks: ['{Control+C}']},
  {name: 'Ctrl-C early', chunks: ['5', '{Control+C}']},
  {name: 'Ctrl-C at the final wait', data: typical, chunks: ['3 1 0 2 1{Enter}', '{Control+C}']},
  {name: '106', chunks: ['x{Enter}']},
  {name: '200', data: typical, chunks: ['3 1{Enter}0 2{Enter}0{Enter}']},
  {name: '201', data: typical, chunks: ['3 9{Enter}']},
  {name: '205', data: Buffer.from('0 0\r\n1 1\r\n'), chunks: ['2 1{Enter}1e38 1e39{Enter}1e38{Enter}']},
  {name: '207', data: typical, chunks: ['3 1{Enter}0 1e30{Enter}1e-30{Enter}']},
  {name: 'a 2,001-row table', data: typical, chunks: ['3 1{Enter}0 2000{Enter}1{Enter}', '{Enter}']},
  {name: 'the largest table', data: typical, chunks: [...largest, '{Enter}'], pauseMs: 1500},
  {name: 'a data file loaded through the chooser', file: true,
    data: Buffer.from('0 1.5 \x8f\xe0\xa8\xac\xa5\xe0\r\n1 3.5\r\n2 5.5\r\n'),
    chunks: ['3 1{Enter}0 2{Enter}1{Enter}', '{Enter}']},
];

for (const testCase of cases) {
  test(testCase.name, async () => {
    const {page, errors} = await openPage();
    try {
      const got = await pageRun(page, testCase);
      const want = runNative(testCase);
      assert.equal(got.status, want.status);
      assert.equal(masked(got.bytes), masked(want.bytes));
      assert.deepEqual(got.screen.map(masked), (await screenOfBytes(page, want.bytes)).map(masked));
      assert.match(got.statusLine, new RegExp(`^exit status ${want.status} \\(`));
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
}

// Ctrl-C while the largest table is being drawn: the run stops at a row's
// end with "^C", as on the terminal; how far it got depends on the moment.
test('Ctrl-C mid-table', async () => {
  const {page} = await openPage();
  try {
    const got = await pageRun(page, {data: typical, chunks: largest, pauseMs: 1, interruptAfterMs: 30});
    const whole = runNative({data: typical, chunks: [...largest, '{Enter}'], pauseMs: 1500});
    const stopped = runNative({data: typical, chunks: largest, pauseMs: 1, interruptAfterMs: 30});
    assert.equal(got.status, 255);
    assert.equal(stopped.status, 255);
    const tail = (bytes) => bytes.slice(bytes.lastIndexOf('^C\r\n'));
    const head = (bytes) => bytes.slice(0, bytes.lastIndexOf('^C\r\n'));
    assert.ok(head(got.bytes).includes('    0.0000    1.0000\r\n'), 'some rows came before the stop');
    assert.ok(whole.bytes.startsWith(head(got.bytes)), 'the rows before the stop are the whole run\'s');
    assert.ok(head(got.bytes).endsWith('\r\n'), 'the stop comes at a row\'s end');
    assert.equal(tail(got.bytes), tail(stopped.bytes));
  } finally {
    await page.close();
  }
});

// #run starts a new run at once, also while one waits at a question; the
// old run's keys and bytes go nowhere.
test('a new run while one waits at a question', async () => {
  const {page} = await openPage();
  try {
    await typeChunk(page, '5{Enter}');
    await page.waitForFunction(() => window.mnkTimes.waits.length > 1);
    await page.click('#run');
    await waitForQuestion(page);
    const got = await pageRun(page, {chunks: ['5 2 0 4 0.5{Enter}{Enter}']});
    const want = runNative({chunks: ['5 2 0 4 0.5{Enter}{Enter}']});
    assert.equal(got.status, 0);
    assert.equal(got.bytes, want.bytes);
  } finally {
    await page.close();
  }
});

// From a plain static server, without any special header, as from file://.
test('the sample from a static server', async () => {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css'};
  const server = http.createServer((request, response) => {
    const file = path.join(pageDir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(pageDir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const {page, errors} = await openPage(`http://127.0.0.1:${server.address().port}/index.html`);
  try {
    const chunks = ['5{Enter}', '2{Enter}', '0 4{Enter}', '0.5{Enter}', '{Enter}'];
    const got = await pageRun(page, {chunks});
    const want = runNative({chunks});
    assert.equal(got.status, 0);
    assert.equal(got.bytes, want.bytes);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
    server.close();
  }
});

// The screenshot in the README: the sample dialogue on the page.
test('the page, for the README', async () => {
  const {page} = await openPage();
  try {
    await page.setViewportSize({width: 1240, height: 560});
    for (const chunk of ['5{Enter}', '2{Enter}', '0 4{Enter}', '0.5{Enter}']) await typeChunk(page, chunk);
    await page.waitForFunction(() => {
      const buffer = window.mnkTerminal.buffer.active;
      for (let i = 0; i < buffer.length; i++) {
        if (buffer.getLine(i).translateToString(true).endsWith('32.8543')) return true;
      }
      return false;
    });
    await page.waitForTimeout(300);
    const out = process.env.MNK_PAGE_SCREENSHOT;
    if (out) await page.screenshot({path: out});
  } finally {
    await page.close();
  }
});
