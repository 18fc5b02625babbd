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
    files: Boolean(testCase.files),
  });
  const out = execFileSync('python3', [path.join(here, 'native_pty.py')],
      {input, env: {...process.env, MNK_BINARY: native}, maxBuffer: 1 << 26});
  const result = JSON.parse(out);
  const bytes = Buffer.concat([Buffer.from(result.screen, 'base64'),
    Buffer.from(result.stdout, 'base64')]);
  const file = (name) => result[name] === null ? null : Buffer.from(result[name], 'base64');
  return {status: result.status, bytes: bytes.toString('latin1'),
    stderr: Buffer.from(result.stderr, 'base64').toString('utf8'),
    table: file('table'), plot: file('plot')};
}

// A message names the data file by its path, which differs between the two.
const maskedMessages = (text) => masked(text).replace(/\S*данные\.txt/g, 'DATA');

// What the page's button downloads, or null while it is disabled.
async function downloaded(page, selector) {
  if (await page.locator(selector).isDisabled()) return null;
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return fs.readFileSync(await download.path());
}

let browser;
before(async () => {
  assert.ok(fs.existsSync(path.join(pageDir, 'index.html')), 'build the wasm preset first');
  ({browser} = await launch());
});
after(async () => { await browser.close(); });

async function openPage(url = pageUrl, options = {}) {
  const page = await browser.newPage(options);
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
    const status = document.getElementById('status');
    return {status: window.mnkStatus, bytes: text, screen: screenOf(window.mnkTerminal),
      statusLine: status.textContent, statusEnglish: status.dataset.en,
      messages: document.getElementById('messages').textContent,
      dataSource: document.getElementById('data-source').textContent, plot: plotOf()};
    // The picture as the page shows it, or null for none.
    function plotOf() {
      const box = document.getElementById('plot');
      const svg = box.querySelector('svg');
      const note = document.getElementById('plot-note').textContent;
      if (box.hidden || !svg) return {note, svg: null, children: box.childNodes.length};
      return {note, svg: new XMLSerializer().serializeToString(svg), role: box.getAttribute('role'),
        label: box.getAttribute('aria-label'), width: svg.getBoundingClientRect().width};
    }
    function screenOf(term) {
      const buffer = term.buffer.active;
      const lines = [];
      for (let i = 0; i < term.rows; i++) lines.push(buffer.getLine(buffer.baseY + i).translateToString(true));
      return lines;
    }
  });
}

// The native bytes on a terminal widget of the page's kind: its final
// screen, and every line of it and its scrollback.
async function screenOfBytes(page, latin1) {
  return page.evaluate(async (text) => {
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    const holder = document.createElement('div');
    document.body.appendChild(holder);
    const term = new Terminal({cols: 80, rows: 25, scrollback: window.mnkTerminal.options.scrollback});
    term.open(holder);
    await new Promise((resolve) => term.write(bytes, resolve));
    const buffer = term.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i).translateToString(true));
    term.dispose();
    holder.remove();
    return {screen: lines.slice(buffer.baseY, buffer.baseY + term.rows), all: lines};
  }, latin1);
}

// The screen's text as the page's download gives it: the lines, without
// the blank ones at the end, each ending in LF.
function screenTextOf(lines) {
  const kept = [...lines];
  while (kept.length > 0 && kept[kept.length - 1] === '') kept.pop();
  return kept.join('\n') + '\n';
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
  {name: 'cursor and function keys, Ctrl-P', data: typical,
    chunks: ['3 1{Enter}1 2{Enter}1{ArrowLeft}{F1}{Control+P}{Enter}', '{Enter}']},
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
  {name: 'fewer points than asked', data: typical, chunks: ['5 1{Enter}0 2{Enter}1{Enter}', '{Enter}']},
  {name: 'a byte-order mark', data: Buffer.from('\xef\xbb\xbf0 1\r\n1 3\r\n', 'latin1'), file: true,
    chunks: ['2 1{Enter}']},
  {name: 'the largest table', data: typical, chunks: [...largest, '{Enter}'], pauseMs: 1500},
  {name: 'a data file loaded through the chooser', file: true,
    data: Buffer.from('0 1.5 \x8f\xe0\xa8\xac\xa5\xe0\r\n1 3.5\r\n2 5.5\r\n'),
    chunks: ['3 1{Enter}0 2{Enter}1{Enter}', '{Enter}']},
];

// The status line's words for each end status the cases reach.
const StatusWords = {
  0: 'Готово', 106: 'Ошибка 106: не число', 200: 'Ошибка 200: деление на ноль',
  201: 'Ошибка 201: больше 9 точек или степень выше 8', 205: 'Ошибка 205: слишком большое значение',
  207: 'Ошибка 207: недопустимая операция', 255: 'Прервано (Ctrl+C)',
};

// What the page shows of a plot file's bytes: the same picture, named in
// Russian; none, in words, for a run that left none.
function assertPlotShown(shown, bytes) {
  if (bytes === null) {
    assert.equal(shown.svg, null);
    assert.equal(shown.children, 0, 'the old picture is gone');
    assert.match(shown.note, /закончился раньше, чем вывел коэффициенты: графика нет\.$/);
    return;
  }
  const title = (svg) => /<title>([^<]*)<\/title>/.exec(svg)[1];
  assert.equal(title(shown.svg), title(bytes.toString('utf8')));
  for (const kind of ['point', 'fit', 'residual', 'stop']) {
    const count = (svg) => svg.split(`class="${kind}"`).length;
    assert.equal(count(shown.svg), count(bytes.toString('utf8')), kind);
  }
  assert.equal(shown.role, 'img');
  assert.match(shown.label, /^График подбора запуска \d+: \d+ точ(ка|ки|ек) файла данных, /);
  assert.ok(shown.width > 100, `the picture is ${shown.width} px wide`);
}

// Each case against the native program twice: without options (the
// screen, the status) and with --table FILE --plot FILE in one run (the
// same screen; the table and plot files the page offers and the lines of
// standard error it shows).
for (const testCase of cases) {
  test(testCase.name, async () => {
    const {page, errors} = await openPage();
    try {
      const got = await pageRun(page, testCase);
      const want = runNative(testCase);
      const withTable = runNative({...testCase, files: true});
      assert.equal(got.status, want.status);
      assert.equal(masked(got.bytes), masked(want.bytes));
      assert.equal(masked(withTable.bytes), masked(want.bytes),
          'native --table --plot keeps the screen');
      assert.equal(withTable.status, want.status);
      const drawn = await screenOfBytes(page, want.bytes);
      assert.deepEqual(got.screen.map(masked), drawn.screen.map(masked));
      assert.equal(masked((await downloaded(page, '#download-screen')).toString('utf8')),
          masked(screenTextOf(drawn.all)));
      const table = await downloaded(page, '#download-table');
      assert.equal(table === null ? null : masked(table.toString('latin1')),
          withTable.table === null ? null : masked(withTable.table.toString('latin1')));
      const plot = await downloaded(page, '#download-plot');
      assert.equal(plot === null ? null : masked(plot.toString('latin1')),
          withTable.plot === null ? null : masked(withTable.plot.toString('latin1')));
      assertPlotShown(got.plot, withTable.plot);
      assert.equal(maskedMessages(got.messages), maskedMessages(withTable.stderr));
      assert.equal(got.statusLine, StatusWords[want.status]);
      assert.match(got.statusEnglish, new RegExp(`^exit status ${want.status} \\(`));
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

// The page's folder from a static server of the test's own, every response
// with `headers`; `requests` lists the paths asked for and their statuses.
async function serve(headers = {}) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml'};
  const requests = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(pageDir, name);
    const found = file.startsWith(pageDir) && fs.existsSync(file) && !fs.statSync(file).isDirectory();
    requests.push(`${found ? 200 : 404} ${name}`);
    if (!found) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream', ...headers});
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/index.html`, requests,
    close: () => new Promise((resolve) => server.close(resolve))};
}

const sampleChunks = ['5{Enter}', '2{Enter}', '0 4{Enter}', '0.5{Enter}', '{Enter}'];

// The policy the README gives, and the same without 'wasm-unsafe-eval'.
const StrictPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// From a plain static server as from file://, and under the strict policy:
// nothing refused, nothing missing (the icon too), the same run.
for (const headers of [{}, {'Content-Security-Policy': StrictPolicy}]) {
  const name = headers['Content-Security-Policy'] ? 'under the strict policy' : 'from a static server';
  test(`the sample ${name}`, async () => {
    const server = await serve(headers);
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.addInitScript(() => {
      window.mnkRefused = [];
      document.addEventListener('securitypolicyviolation',
          (e) => window.mnkRefused.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
    try {
      await page.goto(server.url);
      await waitForQuestion(page);
      const got = await pageRun(page, {chunks: sampleChunks});
      const want = runNative({chunks: sampleChunks});
      assert.equal(got.status, 0);
      assert.equal(got.bytes, want.bytes);
      assert.notEqual(got.plot.svg, null, 'the picture is shown');
      await page.waitForTimeout(100);  // a refusal is told a moment later
      assert.deepEqual(await page.evaluate(() => window.mnkRefused), []);
      assert.deepEqual(errors, []);
      assert.deepEqual(server.requests.filter((r) => !r.startsWith('200')), []);
      assert.ok(server.requests.includes('200 /favicon.svg'), server.requests.join(', '));
    } finally {
      await page.close();
      await server.close();
    }
  });
}

// A policy that forbids compiling WebAssembly: the page says in words that
// the program cannot start, and why.
test('a policy without wasm-unsafe-eval', async () => {
  const server = await serve({'Content-Security-Policy': "default-src 'self'"});
  const page = await browser.newPage();
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.mnkStartFailure !== undefined);
    const status = await page.textContent('#status');
    assert.match(status, /^Программа не может запуститься: .*wasm-unsafe-eval/);
  } finally {
    await page.close();
    await server.close();
  }
});

// The accessibility tree (chromium's own) holds the dialogue: questions,
// answers, coefficients, the table, the final wait, the end and the plot,
// and every label is Russian.
test('the dialogue in the accessibility tree', async () => {
  const {page} = await openPage();
  try {
    const names = async () => {
      const cdp = await page.context().newCDPSession(page);
      const {nodes} = await cdp.send('Accessibility.getFullAXTree');
      await cdp.detach();
      return nodes.filter((n) => !n.ignored).map((n) => n.name?.value || '').join('\n');
    };
    // The widget brings its rows there at most once a second.
    const namesWith = async (text) => {
      let all = '';
      for (let i = 0; i < 30 && !all.includes(text); i++) {
        await page.waitForTimeout(100);
        all = await names();
      }
      return all;
    };
    for (const chunk of sampleChunks.slice(0, 4)) await typeChunk(page, chunk);
    await page.waitForFunction(() => window.mnkTimes.waits.length >= 5);
    const waiting = await namesWith('32.8543');
    for (const text of ['МНК', 'Количество переменных :5', 'Степень полинома (1<=m<=4):2',
      'Коэффициенты полинома 2 степени:', '1.0143    0.1314    1.9571', 'Границы Х:', 'Шаг Х:',
      '0.0000    1.0143', '4.0000   32.8543', 'Программа ждёт Enter, чтобы закончить']) {
      assert.ok(waiting.includes(text), `${text} in:\n${waiting}`);
    }
    assert.ok(!/Terminal input/.test(waiting), 'the input is labelled in Russian');
    await typeChunk(page, '{Enter}');
    await page.waitForFunction(() => window.mnkStatus !== null);
    const ended = await namesWith('Готово');
    assert.ok(ended.includes('Готово'));
    // The picture is one image, named in Russian; its English texts are not read.
    assert.ok(ended.includes('График подбора запуска 1: 5 точек файла данных, подобранный многочлен'),
        ended);
    assert.ok(!ended.includes('least-squares polynomial'), ended);
  } finally {
    await page.close();
  }
});

// Tab leaves the terminal and Shift+Tab comes back, as on any page; the
// program never sees them, and the run is that of the same keys without.
test('Tab out of the terminal and back', async () => {
  const {page} = await openPage();
  try {
    const inTerminal = () => page.evaluate(() => document.activeElement === window.mnkTerminal.textarea);
    await typeChunk(page, '5{Enter}');
    assert.ok(await inTerminal());
    await page.keyboard.press('Tab');
    assert.ok(!(await inTerminal()), 'Tab moved the focus on');
    await page.keyboard.press('Shift+Tab');
    assert.ok(await inTerminal(), 'Shift+Tab came back');
    const got = await pageRun(page, {chunks: sampleChunks.slice(1)});
    assert.equal(got.bytes, runNative({chunks: sampleChunks}).bytes);
  } finally {
    await page.close();
  }
});

// Ctrl+C with a selection copies it and the run goes on; without one it is
// Ctrl-Break. Ctrl+V types the clipboard's text into the dialogue.
test('copy and paste', async () => {
  const server = await serve();
  const context = await browser.newContext({permissions: ['clipboard-read', 'clipboard-write']});
  const page = await context.newPage();
  try {
    await page.goto(server.url);
    await waitForQuestion(page);
    await page.evaluate(() => navigator.clipboard.writeText('5 2\n0 4\n'));
    await page.keyboard.press('Control+V');
    await page.waitForFunction(() => window.mnkTimes.waits.length >= 2);  // at "Шаг Х:"
    await page.evaluate(() => window.mnkTerminal.selectAll());
    await page.keyboard.press('Control+C');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.includes('Количество переменных :5 2\nСтепень полинома (1<=m<=4):Коэффициенты'), copied);
    assert.equal(await page.evaluate(() => window.mnkStatus), null, 'copying is no Ctrl-Break');
    await page.evaluate(() => window.mnkTerminal.clearSelection());
    const got = await pageRun(page, {chunks: ['0.5{Enter}', '{Enter}']});
    assert.equal(got.bytes, runNative({chunks: ['5 2{Enter}0 4{Enter}', '0.5{Enter}', '{Enter}']}).bytes);
    await page.click('#run');
    await waitForQuestion(page);
    await page.keyboard.press('Control+C');
    await page.waitForFunction(() => window.mnkStatus !== null);
    assert.equal(await page.evaluate(() => window.mnkStatus), 255);
  } finally {
    await context.close();
    await server.close();
  }
});

// A phone's viewport: the page does not scroll sideways, the screen scrolls
// in its own box at a readable size, and every control is in reach.
test('a phone\'s viewport', async () => {
  const {page} = await openPage(pageUrl, {viewport: {width: 375, height: 667}});
  try {
    const layout = await page.evaluate(() => {
      const scroller = document.getElementById('screen-scroller');
      const controls = ['#data-file', '#data-file-open', '#run', '#download-table', '#download-screen',
        '#download-plot'];
      return {
        viewport: document.querySelector('meta[name="viewport"]')?.content,
        pageWidth: document.documentElement.scrollWidth,
        scrolls: scroller.scrollWidth > scroller.clientWidth && getComputedStyle(scroller).overflowX === 'auto',
        fontSize: window.mnkTerminal.options.fontSize,
        outside: controls.filter((c) => {
          const box = document.querySelector(c).getBoundingClientRect();
          return box.left < 0 || box.right > window.innerWidth || box.width === 0;
        }),
      };
    });
    assert.match(layout.viewport, /width=device-width/);
    assert.ok(layout.pageWidth <= 375, `the page is ${layout.pageWidth} px wide`);
    assert.ok(layout.scrolls, 'the screen scrolls in its own box');
    assert.ok(layout.fontSize >= 12);
    assert.deepEqual(layout.outside, []);
    // The run's picture shrinks to the window, its proportions kept.
    const got = await pageRun(page, {chunks: sampleChunks});
    assert.ok(got.plot.width > 300 && got.plot.width <= 375, `the picture is ${got.plot.width} px wide`);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 375);
    const box = await page.locator('#plot svg').boundingBox();
    assert.ok(Math.abs(box.height / box.width - 518 / 684) < 0.01, `${box.width} x ${box.height}`);
  } finally {
    await page.close();
  }
});

// What a run reads is said: a loaded file as its bytes (a byte-order mark
// named), then, after an edit, the panel's text, the chooser emptied.
test('the data a run reads', async () => {
  const {page} = await openPage();
  try {
    await page.setInputFiles('#data-file-open',
        {name: 'bom.txt', mimeType: 'text/plain', buffer: Buffer.from('\xef\xbb\xbf0 1\r\n1 3\r\n', 'latin1')});
    await page.waitForFunction(() => document.getElementById('data-file').value.startsWith('\ufeff0 1'));
    await page.click('#run');
    await waitForQuestion(page);
    const loaded = await page.textContent('#data-source');
    assert.match(loaded, /^Запуск 2 читает файл «bom\.txt» как загружен, байт в байт \(13 байт\); .*метки порядка байтов \(EF BB BF\)/);
    await page.fill('#data-file', '0 1\n1 3\n');
    assert.equal(await page.inputValue('#data-file-open'), '');
    assert.match(await page.textContent('#data-source'), /Следующий запуск прочтёт текст панели в UTF-8 \(8 байт\)\.$/);
    await page.click('#run');
    await waitForQuestion(page);
    assert.equal(await page.textContent('#data-source'), 'Запуск 3 читает текст панели в UTF-8 (8 байт).');
  } finally {
    await page.close();
  }
});

// The picture comes with the run's end and goes with the next run: while
// it runs, and after a run that ends before its coefficients, the page
// says in words that there is none, and offers none to download.
test('the plot of one run and none of the next', async () => {
  const {page} = await openPage();
  try {
    const shown = await pageRun(page, {chunks: sampleChunks});
    assert.notEqual(shown.plot.svg, null);
    assert.equal(shown.plot.note, 'График запуска 1: точки, многочлен и невязки.');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-plot')]);
    assert.equal(download.suggestedFilename(), 'график.svg');
    await page.click('#run');
    await waitForQuestion(page);
    const during = await page.evaluate(() => ({
      children: document.getElementById('plot').childNodes.length,
      note: document.getElementById('plot-note').textContent,
      disabled: document.getElementById('download-plot').disabled}));
    assert.deepEqual(during, {children: 0, note: 'График будет готов, когда запуск закончится.',
      disabled: true});
    const none = await pageRun(page, {chunks: ['3{Enter}{Control+C}']});
    assert.equal(none.status, 255);
    assert.equal(none.plot.svg, null);
    assert.equal(none.plot.note, 'Запуск 2 закончился раньше, чем вывел коэффициенты: графика нет.');
    assert.ok(await page.locator('#download-plot').isDisabled());
    assert.equal(await page.getAttribute('#download-plot', 'title'), none.plot.note);
  } finally {
    await page.close();
  }
});

// The panel's text is kept across a reload.
test('the panel kept across a reload', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(pageUrl);
    await waitForQuestion(page);
    await page.fill('#data-file', '0 7\n1 8\n');
    await page.waitForFunction(() => localStorage.getItem('mnk.data-file') === '0 7\n1 8\n');
    await page.reload();
    await waitForQuestion(page);
    assert.equal(await page.inputValue('#data-file'), '0 7\n1 8\n');
  } finally {
    await context.close();
  }
});

// The pictures in docs/: the sample dialogue at three window sizes, made
// when MNK_PAGE_SCREENSHOTS names a folder.
test('the page at three sizes, for the README', async () => {
  for (const [width, height] of [[1280, 800], [800, 600], [375, 667]]) {
    const {page} = await openPage(pageUrl, {viewport: {width, height}});
    try {
      for (const chunk of sampleChunks.slice(0, 4)) await typeChunk(page, chunk);
      await page.waitForFunction(() => window.mnkTimes.waits.length >= 5);
      await page.waitForTimeout(300);
      const out = process.env.MNK_PAGE_SCREENSHOTS;
      if (out) await page.screenshot({path: path.join(out, `page-${width}.png`)});
    } finally {
      await page.close();
    }
  }
});

// And the page with the sample's plot under the screen, the whole page.
test('the page with its plot, for the README', async () => {
  const {page} = await openPage(pageUrl, {viewport: {width: 1280, height: 800}});
  try {
    const got = await pageRun(page, {chunks: sampleChunks});
    assert.notEqual(got.plot.svg, null);
    await page.evaluate(() => window.mnkTerminal.blur());
    await page.waitForTimeout(300);
    const out = process.env.MNK_PAGE_SCREENSHOTS;
    if (out) await page.screenshot({path: path.join(out, 'page-plot.png'), fullPage: true});
  } finally {
    await page.close();
  }
});
