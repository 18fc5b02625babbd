// Runs inside the node build before the program starts: the program sees
// the environment node was given, and nothing made up beside it.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function(name) {
    ENV[name] = undefined;
  });
  Object.assign(ENV, process.env);
});
