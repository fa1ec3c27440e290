// The site installable and kept for use with no network: every page served
// names the manifest and registers the service worker (sw.js), which keeps the whole build after the first visit; the
// index says when it is ready offline, or why it cannot be (a file missing
// on the server, no room in the browser's storage), and offers to try
// again. window.sestica.offline: ready, the version (the build's hash) the
// browser keeps, and failed, why the last try failed (null while none did).
"use strict";
(function () {
  const s = window.sestica || (window.sestica = {});
  const note = document.getElementById("offline");
  const o = (s.offline = { ready: false, version: null, failed: null });

  function say(text, again) {
    if (!note) return;
    note.textContent = text;
    if (again) {
      const button = document.createElement("button");
      button.type = "button";
      button.id = "offline-again";
      button.textContent = "Try again";
      button.addEventListener("click", tryAgain);
      note.append(" ", button);
    }
  }

  // A page opened as a file can neither read the manifest nor keep the
  // site: it names neither, so it says only its own sentence.
  if (location.protocol !== "http:" && location.protocol !== "https:") {
    say("The site can be kept for use offline only when a web server serves it.");
    console.warn("sestica: serve the site, for example with ./dev web, to keep it for use offline");
    return;
  }
  // A framed page where a service worker cannot keep the site (embed.js
  // says why) registers none, nor names the manifest.
  if (s.embed && s.embed.noWorker) {
    console.info("sestica: not kept for use offline here: " + s.embed.noWorker);
    return;
  }
  // The manifest, which lets the browser install the site.
  const manifest = document.createElement("link");
  manifest.rel = "manifest";
  manifest.href = "manifest.webmanifest";
  document.head.appendChild(manifest);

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
    o.failed = null;
    say(
      updated
        ? "A new build (" + answer.version + ") is kept for use offline; pages opened from now on use it."
        : "Ready offline: the whole site (" + answer.files + " files, build " + answer.version +
            ") is kept in this browser, so every program starts with no network."
    );
  }

  const MB = (bytes) => (bytes / 1e6).toFixed(1) + " MB";

  // Why the worker could not keep the site (sw.js tells), to the visitor.
  function failed(why) {
    o.failed = why;
    let sentence;
    if (why.missing) {
      sentence = "The site cannot be kept for use offline: its file " + why.missing + " is missing on the server (" +
        why.status + ").";
      console.warn("sestica: " + why.missing + " is missing (" + why.status +
        "): build the site again with ./dev build-web and serve its whole folder");
    } else if (why.room !== undefined) {
      sentence = "The site cannot be kept for use offline: it needs " + MB(why.needed) + " and this browser leaves it " +
        MB(why.room) + "; free some of the browser's storage, then try again.";
    } else {
      sentence = "The site cannot be kept for use offline: " + (why.error || "the browser gave up keeping it") + ".";
    }
    // A page kept from an earlier build still works offline.
    if (o.ready) sentence += " The build kept before (" + o.version + ") still works offline.";
    say(sentence, true);
  }

  // A worker that ends before it was installed failed; its reason comes
  // as a message (below), or is given up for after a moment.
  function watch(worker) {
    if (!worker || worker.watched) return;
    worker.watched = true;
    let installed = false;
    worker.addEventListener("statechange", () => {
      if (worker.state === "installed" || worker.state === "activated") installed = true;
      if (worker.state === "redundant" && !installed)
        setTimeout(() => {
          if (!o.failed || o.failed.attempt !== attempt) failed({ error: "the browser gave up keeping it", attempt: attempt });
        }, 1000);
    });
  }
  let attempt = 0;
  navigator.serviceWorker.addEventListener("message", (e) => {
    if (e.data && e.data.failed) failed(Object.assign({ attempt: attempt }, e.data.failed));
  });
  navigator.serviceWorker.startMessages();

  async function keep(again) {
    attempt++;
    say("Keeping the site for use offline\u2026");
    const registration = await navigator.serviceWorker.register("sw.js");
    registration.addEventListener("updatefound", () => watch(registration.installing));
    watch(registration.installing);
    // A try again fetches the worker anew, and installs it again where it
    // was not installed.
    if (again && !registration.installing) await registration.update();
    watch(registration.installing);
    await check();
  }

  function tryAgain() {
    keep(true).catch((error) => failed({ error: error.message }));
  }

  keep(false).catch((error) => failed({ error: error.message }));
  navigator.serviceWorker.addEventListener("controllerchange", () => check().catch(() => {}));
})();
