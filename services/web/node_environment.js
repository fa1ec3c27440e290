// Scripted runs under node: the program sees node's environment, as a
// native program sees its own (SESTICA_SCRIPT, SESTICA_TRACE). Its
// WebAssembly is read from beside this file, never fetched: node's own
// fetch takes no file path. A program that cannot load says why in one
// line and ends with status 1 (kit/status.h: status_not_started), as a
// native run that cannot start does.
Module["preRun"] = (Module["preRun"] || []).concat(function () {
  Object.assign(ENV, process.env);
  Module["sesticaLoaded"] = true;
});
(function () {
  const path = require("path");
  const wasm = __filename.replace(/\.js$/, ".wasm");
  const name = path.basename(__filename).replace(/-node\.js$/, "");
  const notStarted = 1;
  function cannotLoad(why) {
    process.stderr.write(name + ": cannot load " + JSON.stringify(wasm) + ": " + why + "\n");
    process.exit(notStarted);
  }
  let bytes = null;
  try {
    bytes = require("fs").readFileSync(wasm);
  } catch (error) {
    cannotLoad(error.code === "ENOENT" ? "no such file" : error.message);
  }
  if (!WebAssembly.validate(bytes)) cannotLoad("damaged or cut short");
  Module["wasmBinary"] = bytes;
  // Whatever else stops it before it runs.
  Module["onAbort"] = function (what) {
    if (!Module["sesticaLoaded"]) cannotLoad(String(what));
  };
})();
