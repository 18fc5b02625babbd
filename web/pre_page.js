// Runs inside the page's module before the program starts: the page's one
// character set, and drive C:'s data file from the page's panel. The page
// reads the run's table and plot files (--table, --plot, Module.arguments)
// once the run has ended: Module.mnkFile(path) gives a file's bytes, null
// when the run left none.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  ENV['LANG'] = 'C.UTF-8';
  FS.writeFile('/\u0434\u0430\u043d\u043d\u044b\u0435.txt', Module['mnkDataFile']);
});
Module['mnkFile'] = function(path) {
  try {
    return FS.readFile(path);
  } catch (e) {
    return null;  // the run ended before its coefficients, or the file could not be written
  }
};
