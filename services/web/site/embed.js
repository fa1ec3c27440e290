// A program's page inside another page's iframe (?embed): the picture
// alone on the whole frame, at the largest 4:3 that fits it, sharp as on
// its own page; the controls only on request (?embed&controls, or the page
// API's controls call); sound from the first tap or key in the frame, which
// a note over the picture's corner asks for, as the bar does on the page.
// On the index: the snippet a site owner copies.
//
// window.sestica.embed: embedded (?embed), framed (inside any frame), and
// noWorker: null, or why a service worker cannot keep the site here,
// which offline.js then leaves unregistered: a frame sandboxed without
// allow-same-origin has no origin to keep the site for (its storage and
// its service worker are refused); a frame of another origin is a third
// party's, whose storage the browsers keep apart for each site that
// frames it (a copy of the whole site for each) or refuse altogether
// (blocked third-party storage, private windows).
"use strict";
(function () {
  const s = window.sestica || (window.sestica = {});
  const params = new URLSearchParams(location.search);
  let framed = true;
  try {
    framed = window.top !== window.self;
  } catch (error) {}

  function noWorker() {
    if (!framed) return null;
    if (self.origin === "null") return "the frame is sandboxed without allow-same-origin, so the page has no origin of its own";
    let sameOrigin = false;
    try {
      sameOrigin = window.top.location.origin === location.origin;
    } catch (error) {}
    return sameOrigin ? null : "the page is framed by another site, which keeps a framed site's storage apart or refuses it";
  }
  s.embed = { embedded: params.has("embed"), framed: framed, noWorker: noWorker() };

  // ------------------------------------------------------------ the index's snippet

  const snippet = document.getElementById("embed-snippet");
  if (snippet) {
    const page = new URL("tarvel.html?embed", location.href).href;
    snippet.textContent =
      '<iframe src="' + page + '" width="640" height="480" title="tarvel"\n' +
      '        style="border: 0; max-width: 100%; height: auto; aspect-ratio: 4 / 3"\n' +
      '        allow="fullscreen; autoplay"></iframe>';
  }
  if (!document.body.classList.contains("program") || !s.embed.embedded) return;

  // ------------------------------------------------------------ the embedded page

  document.body.classList.add("embed");
  s.controls.show(params.has("controls"));
  // The ended layer's way to the other programs opens beside the host page.
  const toIndex = document.getElementById("to-index");
  toIndex.target = "_blank";
  toIndex.rel = "noopener";

  // What the bar would say of the sound and the state (page.js), over the
  // picture's corner while the bar is hidden: never over a tap's way, as
  // taps on the picture are the program's.
  const hint = document.createElement("p");
  hint.id = "embed-hint";
  hint.setAttribute("role", "status");
  document.getElementById("stage").appendChild(hint);
  const notes = ["sound-note", "state-note"].map((id) => document.getElementById(id));
  function refresh() {
    const text = notes
      .filter((n) => !n.hidden)
      .map((n) => n.textContent.replace(/^ \u00b7 /, ""))
      .join(" ");
    hint.textContent = text;
    hint.hidden = !text || document.body.classList.contains("with-controls");
  }
  document.addEventListener("sestica-update", refresh);
  refresh();
})();
