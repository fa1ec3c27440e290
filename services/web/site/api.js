// The page's API, for a page that embeds the program (embed.js): calls and
// events as postMessage messages between the host page and the frame, and
// the same calls on window.sestica for a page of the same origin.
//
// A call: { sestica: NAME, id: ANY, ...arguments }, posted to the frame's
// window. Its answer: { sestica: "reply", id, program, ok: true, value } or
// { sestica: "reply", id, program, ok: false, error: SENTENCE }. The calls:
//   start { record }   the program from its start again (record: its session kept)
//   end                the run ended, as closing the desktop's window ends it; value: the status
//   pause { paused }   held, or let go (paused: false)
//   mute { muted }     the sound off, or on again (muted: false)
//   volume { volume }  the level, 0..100 (the default 25)
//   controls { shown } the on-screen controls shown, or hidden again
//   picture { raw }    value: the picture shown as a PNG Blob, 1280x960 at 4:3 (raw: the mode's own pixels)
//   record             as start { record: true }
//   session            value: the recorded session so far, the script's text, ending at a stop now
//   link               value: the link that replays that session (share.js)
//   state              value: { program, state, status, paused, muted, volume }
// An event: { sestica: "event", event: NAME, program, ... }: "started" when
// the program runs; "ended" { status } when it has ended; before it, with
// status 5, "illegalFunctionCall" { text: "Illegal function call" }; and
// "failed" { text } when the page could not run it.
//
// ?host=ORIGIN names the only origin whose calls are taken and to which
// the events go; without it, calls are taken from the parent window alone,
// answered to the origin they came from, and the events go to the parent.
// On window.sestica: start(options), end(), setPaused(on), setMuted(on),
// setVolume(n), showControls(on), picture(options), record(), session(),
// link(), and on(event, handler) for the events (it returns a function that
// stops them); the calls with a value return a Promise of it.
"use strict";
(function () {
  const s = window.sestica;
  const program = document.body.dataset.program;
  const params = new URLSearchParams(location.search);
  let host = params.get("host");
  if (host !== null) {
    try {
      host = new URL(host).origin;
    } catch (error) {
      console.warn(program + ": host " + JSON.stringify(host) + " is no origin; the page takes no calls");
      host = "none";
    }
  }

  const failure = (text) => Promise.reject(new Error(text));
  const running = () => s.state === "running" && s.status === null;

  // ------------------------------------------------------------ the calls

  s.start = (options) => {
    const p = new URLSearchParams(location.search);
    p.delete("replay");
    p.delete("record");
    if (options && options.record) p.set("record", "");
    const search = "?" + p.toString().replace(/=(&|$)/g, "$1");
    // Started again, its address without the session of a link.
    setTimeout(() => location.replace(location.pathname + (search === "?" ? "" : search)), 0);
    return Promise.resolve(true);
  };
  s.record = () => s.start({ record: true });

  let ending = null;
  s.end = () => {
    if (s.status !== null) return Promise.resolve(s.status);
    if (s.state !== "running") return failure(program + " is not running");
    if (!ending)
      ending = new Promise((resolve) => {
        const off = s.on("ended", (e) => {
          off();
          resolve(e.status);
        });
      });
    s.endRun();
    return ending;
  };

  s.showControls = (shown) => s.controls.show(shown !== false);

  s.picture = (options) => {
    if (!running()) return failure("there is no picture: " + program + " is not running");
    const raw = !!(options && options.raw);
    return new Promise((resolve, reject) => {
      s.captures.keepPicture = (canvas) =>
        canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("the picture could not be made"))), "image/png");
      if (!Module._sestica_save_picture(raw ? 1 : 0)) {
        s.captures.keepPicture = null;
        reject(new Error("there is no picture: the text screen shows"));
      }
    });
  };

  const recording = () => params.has("record");
  s.session = () => {
    if (!recording()) return failure("the session is not recorded: start it with record");
    return s.captures.session().text();
  };
  s.link = async () => {
    if (!recording()) throw new Error("the session is not recorded: start it with record");
    return s.share.link(new Uint8Array(await s.captures.session().arrayBuffer()));
  };

  const state = () => ({
    program: program,
    state: s.state,
    status: s.status,
    paused: s.paused,
    muted: s.muted,
    volume: s.volume,
  });

  // ------------------------------------------------------------ the events

  const handlers = new Map();
  s.on = (event, handler) => {
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event).add(handler);
    return () => handlers.get(event).delete(handler);
  };

  const framed = window.parent !== window;
  function emit(event, detail) {
    const e = Object.assign({ sestica: "event", event: event, program: program }, detail);
    for (const handler of handlers.get(event) || []) {
      try {
        handler(e);
      } catch (error) {
        console.error(error);
      }
    }
    if (framed && host !== "none") window.parent.postMessage(e, host || "*");
  }

  let said = "loading";
  document.addEventListener("sestica-update", () => {
    if (said === "loading" && s.state === "running") {
      said = "running";
      emit("started", {});
    }
    if (said !== "ended" && s.status !== null) {
      said = "ended";
      if (s.status === s.statuses.illegalFunctionCall) emit("illegalFunctionCall", { text: "Illegal function call" });
      emit("ended", { status: s.status });
    }
    if (said !== "failed" && s.state === "failed") {
      said = "failed";
      emit("failed", { text: document.getElementById("message").textContent });
    }
  });

  // ------------------------------------------------------------ the messages

  const calls = {
    start: (m) => s.start(m),
    end: () => s.end(),
    pause: (m) => s.setPaused(m.paused !== false),
    mute: (m) => s.setMuted(m.muted !== false),
    volume: (m) => (typeof m.volume === "number" ? s.setVolume(m.volume) : failure("volume takes a number")),
    controls: (m) => s.showControls(m.shown),
    picture: (m) => s.picture(m),
    record: () => s.record(),
    session: () => s.session(),
    link: () => s.link(),
    state: () => state(),
  };

  addEventListener("message", async (e) => {
    const m = e.data;
    if (!m || typeof m !== "object" || typeof m.sestica !== "string" || m.sestica === "reply" || m.sestica === "event")
      return;
    if (host ? e.origin !== host : e.source !== window.parent || !framed) return;
    const reply = (answer) =>
      e.source.postMessage(Object.assign({ sestica: "reply", id: m.id, program: program }, answer), e.origin);
    const call = Object.prototype.hasOwnProperty.call(calls, m.sestica) ? calls[m.sestica] : null;
    if (!call) {
      reply({ ok: false, error: "there is no call " + JSON.stringify(m.sestica) });
      return;
    }
    try {
      const value = await call(m);
      reply({ ok: true, value: value === undefined ? null : value });
    } catch (error) {
      reply({ ok: false, error: error && error.message ? error.message : String(error) });
    }
  });
})();
