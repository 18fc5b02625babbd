// The page: the program on an 80x25 terminal widget, one run at a time.
// Every run is a fresh instance of one compiled module; its host
// (runtime/host/web.cpp) reaches the page through `mnkHost`.
'use strict';
(function() {
  const Columns = 80;
  const Rows = 25;
  const Interrupt = 0x03;  // Ctrl-C: Ctrl-Break, never a key
  // Room for the largest table (32767 rows) and the dialogue around it.
  const Scrollback = 32767 + 2 * Rows;
  // Every run writes its table file here (--table), for the download; the
  // program's screen is the same with and without it, and with --plot.
  const TablePath = '/mnk-table.tsv';
  // And its picture (--plot), drawn beside the screen once the run ends.
  const PlotPath = '/plot.svg';
  const SvgNamespace = 'http://www.w3.org/2000/svg';
  const StorageKey = 'mnk.data-file';
  const StoredTextLimit = 1 << 20;  // characters; a larger panel is not kept
  const SaveDelayMs = 500;

  const statusLine = document.getElementById('status');
  const dataText = document.getElementById('data-file');
  const chooser = document.getElementById('data-file-open');
  const dataSource = document.getElementById('data-source');
  const messages = document.getElementById('messages');
  const messagesBox = document.getElementById('messages-box');
  const tableButton = document.getElementById('download-table');
  const screenButton = document.getElementById('download-screen');
  const plotButton = document.getElementById('download-plot');
  const plotBox = document.getElementById('plot');
  const plotNote = document.getElementById('plot-note');

  // A text shown in an element keeps the element's one text node: nothing
  // is left behind run after run.
  function setText(element, text) {
    if (element.firstChild && element.firstChild.nodeType === Node.TEXT_NODE &&
        !element.firstChild.nextSibling) {
      if (element.firstChild.data !== text) element.firstChild.data = text;
    } else {
      element.textContent = text;
    }
  }

  // The status in Russian; the English words in its title and data-en.
  function showStatus(russian, english) {
    setText(statusLine, russian);
    if (statusLine.dataset.en !== english) {
      statusLine.dataset.en = english;
      statusLine.title = english;
    }
  }

  function cannotStart(reason, error) {
    const detail = error ? ' (' + (error.message || String(error)) + ')' : '';
    showStatus('Программа не может запуститься: ' + reason + detail,
        'the program cannot start' + detail);
    statusLine.classList.add('failed');
    window.mnkStartFailure = reason;
  }

  function pageFailed(error) {
    const detail = error && error.message ? error.message : String(error);
    showStatus('Ошибка страницы: ' + detail, 'page error: ' + detail);
    statusLine.classList.add('failed');
  }
  window.addEventListener('error', function(event) { pageFailed(event.error || event.message); });
  window.addEventListener('unhandledrejection', function(event) { pageFailed(event.reason); });

  // What each end status means: Russian, English.
  const Meanings = {
    1: ['нет терминала, неверная командная строка или потерян вывод',
      'no terminal, a bad command line, or output lost'],
    2: ['нет файла данных', 'the data file is missing'],
    3: ['нет каталога файла данных', 'the data file\'s directory is missing'],
    4: ['нет свободного дескриптора файла', 'no free file handle'],
    5: ['доступ к файлу данных запрещён', 'access to the data file denied'],
    106: ['не число', 'an answer or a data value is not a number'],
    200: ['деление на ноль', 'division by zero'],
    201: ['больше 9 точек или степень выше 8', 'more than 9 points or a degree above 8'],
    205: ['слишком большое значение', 'a value too large'],
    207: ['недопустимая операция', 'an invalid operation'],
  };

  function showEnd(status) {
    if (status === 0) return showStatus('Готово', 'exit status 0 (normal end)');
    if (status === 255) {
      return showStatus('Прервано (Ctrl+C)', 'exit status 255 (Ctrl-Break)');
    }
    let words = Meanings[status];
    if (!words) {
      words = status >= 150 && status <= 181 ?
        ['сбой устройства при чтении файла данных', 'a device error on the data file'] :
        ['ошибка файла данных', 'an error of the data file'];
    }
    showStatus('Ошибка ' + status + ': ' + words[0],
        'exit status ' + status + ' (' + words[1] + ')');
  }

  function showWait(question) {
    if (question === '') {
      showStatus('Программа ждёт Enter, чтобы закончить (таблица выведена)',
          'waiting for Enter to end');
    } else {
      showStatus('Программа ждёт ответа на вопрос «' + question + '»: введите его и нажмите Enter',
          'waiting for the answer to "' + question + '"');
    }
  }

  // While the scrollback fills, the widget (6.0) brings its scroll bar up
  // to date at every line, which for the largest table costs more than
  // drawing it; once a frame is enough. Another version of the widget
  // without that member is left as it is.
  function syncViewportOncePerFrame(term) {
    const viewport = term._core && term._core._viewport;
    if (!viewport || typeof viewport._sync !== 'function') return;
    const sync = viewport._sync;
    let queued = false;
    viewport._sync = function() {
      if (queued) return;
      queued = true;
      requestAnimationFrame(function() {
        queued = false;
        sync.call(viewport);
      });
    };
  }

  if (!window.Terminal) return cannotStart('не загрузился файл xterm.js');
  if (!window.createMnk) return cannotStart('не загрузился файл mnk.js');
  if (!window.mnkCode) return cannotStart('не загрузился файл mnk-code.js');
  if (typeof WebAssembly !== 'object') return cannotStart('браузер не выполняет WebAssembly');

  Terminal.strings.promptLabel = 'Ответы программе: введите ответ и нажмите Enter';
  Terminal.strings.tooMuchOutput =
    'Вывода слишком много, чтобы прочесть его сразу: читайте строки экрана по одной';
  const term = new Terminal({
    cols: Columns,
    rows: Rows,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", monospace',
    // A phone's narrow window keeps the screen readable and scrolls it sideways.
    fontSize: window.matchMedia('(max-width: 600px)').matches ? 13 : 16,
    theme: {background: '#000000', foreground: '#c0c0c0', cursor: '#c0c0c0'},
    scrollback: Scrollback,
    screenReaderMode: true,
  });
  term.open(document.getElementById('screen'));
  window.mnkTerminal = term;
  syncViewportOncePerFrame(term);

  // Keys the page keeps for itself, as on any page: Tab and Shift+Tab move
  // the focus (the program ignores Tab), Ctrl+C with a selection copies it
  // (without one it is Ctrl-Break), Ctrl+V pastes, the text coming to the
  // program as typed keys.
  term.attachCustomKeyEventHandler(function(event) {
    if (event.key === 'Tab') return false;
    if (event.type !== 'keydown' || !event.ctrlKey || event.altKey || event.metaKey) return true;
    if (event.code === 'KeyC' && term.hasSelection()) return false;
    if (event.code === 'KeyV') return false;
    return true;
  });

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
  // Moments of the current run, for the benchmark: when each key came,
  // when the screen was drawn with the run waiting for a key, and when the
  // end and its picture were drawn.
  const times = {load: 0, keys: [], waits: [], end: null, plot: null};
  window.mnkTimes = times;
  window.mnkStatus = null;  // the last run's exit status, once it ended

  // The data file: the panel's text as UTF-8, or a file loaded through the
  // chooser as its bytes until the text is edited.
  let loaded = null;  // {name, bytes, codePage}
  let panelChanged = false;  // since the current run started
  let saveTimer = 0;

  function storedText() {
    try {
      return window.localStorage.getItem(StorageKey);
    } catch (e) {
      return null;  // storage refused (a private window, a policy)
    }
  }

  function saveText() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(function() {
      try {
        if (dataText.value.length <= StoredTextLimit) {
          window.localStorage.setItem(StorageKey, dataText.value);
        } else {
          window.localStorage.removeItem(StorageKey);
        }
      } catch (e) {
        // Full or refused: the panel is simply not kept.
      }
    }, SaveDelayMs);
  }

  const kept = storedText();
  dataText.value = kept !== null ? kept : window.mnkSample;

  dataText.addEventListener('input', function() {
    loaded = null;
    chooser.value = '';  // the chooser no longer names what a run reads
    panelChanged = true;
    saveText();
    showDataSource();
  });
  chooser.addEventListener('change', async function() {
    const file = chooser.files[0];
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    let shown;
    let codePage = false;
    try {
      // A byte-order mark stays in the text, as it stays in the bytes.
      shown = new TextDecoder('utf-8', {fatal: true, ignoreBOM: true}).decode(bytes);
    } catch (e) {
      shown = new TextDecoder('ibm866').decode(bytes);  // the program's own code page
      codePage = true;
    }
    dataText.value = shown;
    loaded = {name: file.name, bytes: bytes, codePage: codePage};
    panelChanged = true;
    saveText();
    showDataSource();
  });

  function panelSource() {
    if (loaded) return {name: loaded.name, bytes: loaded.bytes, codePage: loaded.codePage};
    return {name: null, bytes: new TextEncoder().encode(dataText.value), codePage: false};
  }

  function startsWithMark(bytes) {
    return bytes.length >= 3 && bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF;
  }

  function describe(source) {
    let text = source.name === null ?
      'текст панели в UTF-8 (' + source.bytes.length + ' байт)' :
      'файл «' + source.name + '» как загружен, байт в байт (' + source.bytes.length + ' байт' +
        (source.codePage ? '; панель показывает его в кодировке CP866' : '') + ')';
    if (startsWithMark(source.bytes)) {
      text += '; он начинается с метки порядка байтов (EF BB BF), которой панель не видно: ' +
        'программа прочтёт её как ошибку 106 — удалите её или сохраните файл без неё';
    }
    return text;
  }

  let runNumber = 0;
  let runSource = null;

  function showDataSource() {
    let text = runSource ? 'Запуск ' + runNumber + ' читает ' + describe(runSource) + '.' : '';
    if (panelChanged) text += ' Следующий запуск прочтёт ' + describe(panelSource()) + '.';
    setText(dataSource, text.trim());
  }

  // The last run's table and plot files, once the run has ended.
  let lastTable = null;
  let lastPlot = null;

  function showDownloads(run) {
    tableButton.disabled = lastTable === null;
    tableButton.title = lastTable !== null ? 'Файл таблицы запуска ' + runNumber :
      run.ended ? 'Запуск закончился раньше, чем вывел коэффициенты: таблицы нет' :
      'Файл таблицы будет готов, когда запуск закончится';
    plotButton.disabled = lastPlot === null;
    plotButton.title = lastPlot !== null ? 'График запуска ' + runNumber : plotNote.textContent;
  }

  // "5 точек", "1 точка", "3 точки".
  function pointsInWords(count) {
    const last = count % 10;
    const teen = count % 100 >= 11 && count % 100 <= 14;
    const word = teen || last === 0 || last >= 5 ? 'точек' : last === 1 ? 'точка' : 'точки';
    return count + ' ' + word;
  }

  // The run's picture as inline SVG: parsed as a document of its own (it
  // has no script and no style sheet, and nothing of it runs), its root
  // taken into the page. Gives whether it is shown.
  function drawPlot(bytes) {
    const parsed = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'image/svg+xml');
    const root = parsed.documentElement;
    if (root.namespaceURI !== SvgNamespace || root.localName !== 'svg' ||
        parsed.getElementsByTagNameNS('*', 'parsererror').length > 0) {
      return false;
    }
    const svg = document.importNode(root, true);
    svg.setAttribute('aria-hidden', 'true');  // the box names it, in Russian
    plotBox.replaceChildren(svg);
    const stopped = svg.querySelector('.stop') !== null;
    plotBox.setAttribute('aria-label', 'График подбора запуска ' + runNumber + ': ' +
        pointsInWords(svg.querySelectorAll('.point').length) + ' файла данных, ' +
        'подобранный многочлен по строкам таблицы и под ним невязки' +
        (stopped ? '; запуск остановлен, показано то, что он успел вывести' : ''));
    plotBox.hidden = false;
    return true;
  }

  // No picture: the old one goes, and the note says why.
  function clearPlot(why) {
    plotBox.replaceChildren();
    plotBox.removeAttribute('aria-label');
    plotBox.hidden = true;
    setText(plotNote, why);
  }

  function showPlot(run) {
    if (!run.ended) return clearPlot('График будет готов, когда запуск закончится.');
    if (lastPlot === null) {
      return clearPlot('Запуск ' + runNumber +
          ' закончился раньше, чем вывел коэффициенты: графика нет.');
    }
    if (!drawPlot(lastPlot)) return clearPlot('График запуска ' + runNumber + ' не удалось показать.');
    setText(plotNote, 'График запуска ' + runNumber + ': точки, многочлен и невязки.');
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], {type: type}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(function() { URL.revokeObjectURL(url); }, 0);
  }

  // The screen's text: every row of the terminal and its scrollback.
  function screenText() {
    const buffer = term.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i).translateToString(true));
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return lines.join('\n') + '\n';
  }
  window.mnkScreenText = screenText;

  tableButton.addEventListener('click', function() {
    if (lastTable) download(lastTable, 'таблица.tsv', 'text/tab-separated-values');
  });
  plotButton.addEventListener('click', function() {
    if (lastPlot) download(lastPlot, 'график.svg', 'image/svg+xml');
  });
  screenButton.addEventListener('click', function() {
    download(new TextEncoder().encode(screenText()), 'экран.txt', 'text/plain;charset=utf-8');
  });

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

  const code = window.mnkCode;  // the promise of the compiled module (mnk-code.js)
  // The code that cannot be compiled or run: a policy that forbids
  // WebAssembly is named as the cause.
  function codeFailed(error) {
    const refused = /Content.Security|unsafe-eval/i.test(String(error && error.message));
    cannotStart(refused ?
      'браузер не дал скомпилировать её код (WebAssembly): политика безопасности сайта ' +
        '(Content-Security-Policy) должна разрешать script-src \'wasm-unsafe-eval\'' :
      'её код (WebAssembly) не скомпилировался', error);
  }
  code.catch(codeFailed);

  let current = null;

  function startRun() {
    const run = {keys: [], waiter: null, timer: 0, interrupt: null, interrupted: false, ended: false,
      errors: new TextDecoder()};
    current = run;
    runNumber++;
    runSource = panelSource();
    panelChanged = false;
    written = [];
    times.keys = [];
    times.waits = [];
    times.end = null;
    times.plot = null;
    window.mnkStatus = null;
    lastTable = null;
    lastPlot = null;
    showPlot(run);
    showDownloads(run);
    showDataSource();
    setText(messages, '');
    messagesBox.hidden = true;
    showStatus('Запуск…', 'starting');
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
      writeError(bytes) {
        if (current !== run) return;
        setText(messages, messages.textContent + run.errors.decode(bytes, {stream: true}));
        messagesBox.hidden = false;
      },
      take(view) {
        if (current !== run) return 0;
        const n = Math.min(view.length, run.keys.length);
        for (let i = 0; i < n; i++) view[i] = run.keys[i];
        run.keys.splice(0, n);
        return n;
      },
      discard() { run.keys.length = 0; },
      waitForKeys(timeoutMs, question) {
        if (current !== run) return never;
        if (run.keys.length > 0) return Promise.resolve(1);
        if (timeoutMs < 0) {
          showWait(question);
          whenDrawn(function(t) { if (current === run) times.waits.push(t); });
        }
        return new Promise(function(resolve) {
          run.waiter = resolve;
          if (timeoutMs >= 0) run.timer = setTimeout(function() { run.wake(0); }, timeoutMs);
        });
      },
      pause() { return current === run ? pause() : never; },
      end(status) {
        run.ended = true;
        if (current !== run) return;
        lastTable = module.mnkFile(TablePath);
        lastPlot = module.mnkFile(PlotPath);
        window.mnkStatus = status;
        whenDrawn(function(t) { times.end = t; });
        showEnd(status);
        showPlot(run);
        showDownloads(run);
        // The picture is laid out and painted in the frame after the screen's.
        whenDrawn(function() {
          requestAnimationFrame(function(t) { if (current === run) times.plot = t; });
        });
      },
    };
    const module = {
      mnkHost: host,
      mnkDataFile: runSource.bytes.slice(),
      arguments: ['--table', TablePath, '--plot', PlotPath],
      instantiateWasm(imports, receive) {
        code.then(function(compiled) { return WebAssembly.instantiate(compiled, imports); })
            .then(function(instance) { receive(instance); }, codeFailed);
        return {};
      },
      print() {},
      printErr() {},
    };
    createMnk(module).catch(function(error) { cannotStart('её код остановился', error); });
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
