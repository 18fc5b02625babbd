// Functions of the module's own library, for both builds.
mergeInto(LibraryManager.library, {
  // Error locations are numbers fixed when the program is compiled
  // (runtime/base/code_location.h): a return address is never needed, and
  // asking the engine's stack for one would end the run.
  emscripten_return_address__deps: [],
  emscripten_return_address: function(level) {
    return 0;
  },
});
