// Runs inside the page's module before the program starts: the page's one
// character set, and drive C:'s data file from the page's panel. The page
// reads the run's table file (--table, Module.arguments) once the run has
// ended: Module.mnkTableFile() gives its bytes, null when the run left none.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  ENV['LANG'] = 'C.UTF-8';
  FS.writeFile('/\u0434\u0430\u043d\u043d\u044b\u0435.txt', Module['mnkDataFile']);
});
Module['mnkTableFile'] = function(path) {
  try {
    return FS.readFile(path);
  } catch (e) {
    return null;  // the run ended before its coefficients
  }
};
