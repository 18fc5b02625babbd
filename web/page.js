// The page: the program on an 80x25 terminal widget, one run at a time.
// Every run is a fresh instance of one compiled module; its host
// (runtime/host/web.cpp) reaches the page through `mnkHost`.
'use strict';
(function() {
  const Columns = 80;
  const Rows = 25;
  const Interrupt = 0x03;  // Ctrl-C: Ctrl-Break, never a key

  const Meanings = {
    0: 'normal end',
    1: 'no terminal, a bad command line, or output lost',
    2: 'the data file is missing',
    3: 'the data file\'s directory is missing',
    4: 'no free file handle',
    5: 'access to the data file denied',
    106: 'an answer or a data value is not a number',
    200: 'division by zero',
    201: 'more than 9 points or a degree above 8',
    205: 'a value too large',
    207: 'an invalid operation',
    255: 'Ctrl-Break',
  };

  function meaning(status) {
    if (status in Meanings) return Meanings[status];
    if (status >= 150 && status <= 181) return 'a device error on the data file';
    return 'an error of the data file';
  }

  const term = new Terminal({
    cols: Columns,
    rows: Rows,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", monospace',
    fontSize: 16,
    theme: {background: '#000000', foreground: '#c0c0c0', cursor: '#c0c0c0'},
    scrollback: 1000,
  });
  term.open(document.getElementById('screen'));
  window.mnkTerminal = term;

  // Every byte the current run wrote to the terminal.
  let written = [];
  Object.defineProperty(window, 'mnkOutput', {
    get() {
      let length = 0;
      for (const chunk of written) length += chunk.length;
      const all = new Uint8Array(length);
      let at = 0;
      for (const chunk of written) {
        all.set(chunk, at);
        at += chunk.length;
      }
      return all;
    },
  });
  // Moments of the current run, for the benchmark: when each key came and
  // when the screen was drawn with the run waiting for a key.
  const times = {load: 0, keys: [], waits: [], end: null};
  window.mnkTimes = times;
  window.mnkStatus = null;  // the last run's exit status, once it ended

  const dataText = document.getElementById('data-file');
  const chooser = document.getElementById('data-file-open');
  const statusLine = document.getElementById('status');
  dataText.value = window.mnkSample;
  // A file loaded through the chooser is used as its bytes until the text
  // is edited; the text itself is UTF-8.
  let loadedBytes = null;
  dataText.addEventListener('input', function() { loadedBytes = null; });
  chooser.addEventListener('change', async function() {
    const file = chooser.files[0];
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    let shown;
    try {
      shown = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
    } catch (e) {
      shown = new TextDecoder('ibm866').decode(bytes);  // the program's own code page
    }
    dataText.value = shown;
    loadedBytes = bytes;
  });

  function dataFileBytes() {
    return loadedBytes ? loadedBytes.slice() : new TextEncoder().encode(dataText.value);
  }

  const code = window.mnkCode;  // the compiled module (mnk-code.js)

  // A pause gives the page one turn of its task queue (drawing, keys):
  // a message, not a timer, which the browser would hold back.
  const pauses = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = function() { pauses.shift()(); };
  function pause() {
    return new Promise(function(resolve) {
      pauses.push(resolve);
      channel.port2.postMessage(0);
    });
  }
  const never = new Promise(function() {});

  // When everything written so far is on the screen.
  function whenDrawn(then) {
    term.write('', function() { requestAnimationFrame(function() { then(performance.now()); }); });
  }

  let current = null;

  function startRun() {
    const run = {keys: [], waiter: null, timer: 0, interrupt: null, interrupted: false, ended: false};
    current = run;
    written = [];
    times.keys = [];
    times.waits = [];
    times.end = null;
    window.mnkStatus = null;
    statusLine.textContent = 'running';
    term.reset();
    run.wake = function(value) {
      if (!run.waiter) return;
      clearTimeout(run.timer);
      const waiter = run.waiter;
      run.waiter = null;
      waiter(value);
    };
    const host = {
      open(setInterrupt) {
        run.interrupt = setInterrupt;
        if (run.interrupted) setInterrupt();
        return Columns << 8 | Rows;
      },
      write(bytes) {
        if (current !== run) return;
        written.push(bytes);
        term.write(bytes);
      },
      take(view) {
        if (current !== run) return 0;
        const n = Math.min(view.length, run.keys.length);
        for (let i = 0; i < n; i++) view[i] = run.keys[i];
        run.keys.splice(0, n);
        return n;
      },
      discard() { run.keys.length = 0; },
      waitForKeys(timeoutMs) {
        if (current !== run) return never;
        if (run.keys.length > 0) return Promise.resolve(1);
        if (timeoutMs < 0) whenDrawn(function(t) { if (current === run) times.waits.push(t); });
        return new Promise(function(resolve) {
          run.waiter = resolve;
          if (timeoutMs >= 0) run.timer = setTimeout(function() { run.wake(0); }, timeoutMs);
        });
      },
      pause() { return current === run ? pause() : never; },
      end(status) {
        run.ended = true;
        if (current !== run) return;
        window.mnkStatus = status;
        whenDrawn(function(t) { times.end = t; });
        statusLine.textContent = 'exit status ' + status + ' (' + meaning(status) + ')';
      },
    };
    createMnk({
      mnkHost: host,
      mnkDataFile: dataFileBytes(),
      instantiateWasm(imports, receive) {
        code.then(function(module) { return WebAssembly.instantiate(module, imports); })
            .then(function(instance) { receive(instance); });
        return {};
      },
      print() {},
      printErr() {},
    });
  }

  term.onData(function(data) {
    const run = current;
    if (!run || run.ended) return;
    times.keys.push(performance.now());
    for (const byte of new TextEncoder().encode(data)) {
      if (byte !== Interrupt) {
        run.keys.push(byte);
      } else if (run.interrupt) {
        run.interrupt();
      } else {
        run.interrupted = true;
      }
    }
    run.wake(1);
  });

  document.getElementById('run').addEventListener('click', function() {
    startRun();
    term.focus();
  });
  times.load = performance.now();
  startRun();
  term.focus();
})();
