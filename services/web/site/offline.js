// The site kept for use with no network: every page registers the service
// worker (sw.js), which keeps the whole build after the first visit; the
// index says when it is ready offline. window.sestica.offline: ready, and
// the version (the build's hash) the browser keeps.
"use strict";
(function () {
  const s = window.sestica || (window.sestica = {});
  const note = document.getElementById("offline");
  const o = (s.offline = { ready: false, version: null });

  function say(text) {
    if (note) note.textContent = text;
  }

  if (!("serviceWorker" in navigator) || !window.isSecureContext) {
    say(
      window.isSecureContext
        ? "This browser keeps no copy of the site: it needs the network."
        : "The site can be kept for use offline only when served over https or from this machine (localhost)."
    );
    return;
  }

  // The version the active worker keeps, asked of it.
  function ask(worker) {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = (e) => resolve(e.data);
      worker.postMessage({ ask: "version" }, [channel.port2]);
    });
  }

  async function check() {
    const registration = await navigator.serviceWorker.ready;
    const answer = await ask(registration.active);
    const updated = o.version !== null && o.version !== answer.version;
    o.version = answer.version;
    o.ready = true;
    say(
      updated
        ? "A new build (" + answer.version + ") is kept for use offline; pages opened from now on use it."
        : "Ready offline: the whole site (" + answer.files + " files, build " + answer.version +
            ") is kept in this browser, so every program starts with no network."
    );
  }

  say("Keeping the site for use offline\u2026");
  navigator.serviceWorker
    .register("sw.js")
    .then(check)
    .catch((error) => say("The site could not be kept for use offline: " + error.message));
  navigator.serviceWorker.addEventListener("controllerchange", () => check().catch(() => {}));
})();
