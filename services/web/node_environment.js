// Scripted runs under node: the program sees node's environment, as a
// native program sees its own (SESTICA_SCRIPT, SESTICA_TRACE).
Module["preRun"] = (Module["preRun"] || []).concat(function () {
  Object.assign(ENV, process.env);
});
