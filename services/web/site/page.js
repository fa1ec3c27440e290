// The page around one program: the canvas, keys and pointer, WebAudio, and
// window.sestica, which the program's backend calls and scripts read
// (status: null while the program runs, its exit status once it has ended).
"use strict";
(function () {
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const draw2d = canvas.getContext("2d");
  const soundNote = document.getElementById("sound-note");
  const ended = document.getElementById("ended");

  const settleWindow = 250;      // ms: the first pointer motion this soon after a change is no move
  const focusClickWindow = 300;  // ms: a press this soon after the page took focus is the focusing click

  const s = (window.sestica = {
    status: null,
    inputs: [],
    frames: 0,
    analyser: null,
    // ?trace: the trace's lines so far, and the most of the last ones kept
    // (the backend sets it from ?trace=N).
    traceCount: 0,
    traceWindow: 10000,
  });

  // ------------------------------------------------------------ time

  // One turn of the event loop without a timer's clamping.
  const channel = new MessageChannel();
  let turn = null;
  channel.port1.onmessage = () => {
    const f = turn;
    turn = null;
    if (f) f();
  };
  let wake = null;

  s.sleep = (ms) =>
    new Promise((resolve) => {
      let timer = null;
      const done = () => {
        if (wake !== done) return;
        wake = null;
        turn = null;
        if (timer !== null) clearTimeout(timer);
        resolve();
      };
      wake = done;
      if (ms >= 4) {
        timer = setTimeout(done, ms);
      } else {
        turn = done;
        channel.port2.postMessage(0);
      }
    });

  function push(event) {
    if (s.status !== null) return;
    s.inputs.push(event);
    if (wake) wake();
  }

  // ------------------------------------------------------------ picture

  let frameW = 640, frameH = 480, textScreen = true, image = null, drawPending = false;

  function draw() {
    drawPending = false;
    if (!image || textScreen) return;
    draw2d.putImageData(image, 0, 0);
    s.frames++;
  }

  s.present = (rgba, w, h) => {
    if (!rgba) {
      textScreen = true;
      canvas.style.visibility = "hidden";
      return;
    }
    if (canvas.width !== w || canvas.height !== h || !image) {
      canvas.width = w;
      canvas.height = h;
      image = draw2d.createImageData(w, h);
    }
    frameW = w;
    frameH = h;
    image.data.set(rgba);
    if (textScreen) {
      textScreen = false;
      canvas.style.visibility = "visible";
      layout();
      settle();
    }
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(draw);
    }
  };

  // The picture at 4:3, as large as the stage allows: a whole multiple of
  // 640x480 device pixels where one fits, never smoothed.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const availW = stage.clientWidth * ratio, availH = stage.clientHeight * ratio;
    const k = Math.floor(Math.min(availW / 640, availH / 480));
    let w, h;
    if (k >= 1) {
      w = 640 * k;
      h = 480 * k;
    } else {
      w = Math.max(1, Math.floor(Math.min(availW, (availH * 4) / 3)));
      h = Math.round((w * 3) / 4);
    }
    canvas.style.width = w / ratio + "px";
    canvas.style.height = h / ratio + "px";
  }

  window.addEventListener("resize", () => {
    layout();
    settle();
  });
  document.addEventListener("fullscreenchange", () => {
    layout();
    settle();
  });

  function toggleFullscreen() {
    const done = document.fullscreenElement ? document.exitFullscreen() : stage.requestFullscreen();
    if (done) done.catch(() => {});
  }

  // ------------------------------------------------------------ pointer

  let settleTime = performance.now(), settling = true, baseline = null, reported = null;
  let buttons = 0, swallowed = 0, seen = 0, focusTime = -1e9;

  // The page appeared, moved under the pointer, changed size or focus: the
  // pointer's place now is where it is, not a move of the mouse.
  function settle() {
    settleTime = performance.now();
    settling = true;
  }

  function pixelAt(e) {
    const r = canvas.getBoundingClientRect();
    const clamp = (v, n) => Math.min(n - 1, Math.max(0, v));
    return {
      x: clamp(Math.floor(((e.clientX - r.left) * frameW) / Math.max(r.width, 1)), frameW),
      y: clamp(Math.floor(((e.clientY - r.top) * frameH) / Math.max(r.height, 1)), frameH),
    };
  }

  function motion(e) {
    const first = settling && performance.now() - settleTime < settleWindow;
    settling = false;
    const at = e.screenX + "," + e.screenY;
    const still = at === baseline;
    baseline = at;
    if (first || still || textScreen) return;
    const p = pixelAt(e);
    if (reported && reported.x === p.x && reported.y === p.y) return;
    reported = p;
    push({ kind: 2, x: p.x, y: p.y });
  }

  // Buttons as the driver counts them (bit 0 left, 1 right, 2 middle,
  // which is the order of PointerEvent.buttons).
  function pressed(e) {
    const now = e.buttons & 7;
    const down = now & ~buttons;
    // The click that brings the page to the front is not the program's; a tap is.
    if (down && e.pointerType !== "touch" && (!document.hasFocus() || performance.now() - focusTime < focusClickWindow))
      swallowed |= down;
    swallowed &= now;
    buttons = now;
    if ((now & ~swallowed) !== seen) {
      seen = now & ~swallowed;
      push({ kind: 3, buttons: seen });
    }
  }

  window.addEventListener("pointermove", (e) => {
    motion(e);
    if ((e.buttons & 7) !== buttons) pressed(e);
  });
  window.addEventListener("pointerdown", (e) => {
    unlockSound();
    if (e.target === canvas) e.preventDefault();
    motion(e);
    pressed(e);
  });
  window.addEventListener("pointerup", pressed);
  window.addEventListener("pointercancel", pressed);
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  window.addEventListener("focus", () => {
    focusTime = performance.now();
    settle();
  });

  // ------------------------------------------------------------ keys

  const modifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "ScrollLock", "OS"]);

  window.addEventListener(
    "keydown",
    (e) => {
      unlockSound();
      if (s.status !== null) return;
      // The page's own keys never reach the program.
      if (e.altKey && !e.ctrlKey && (e.code === "Enter" || e.code === "NumpadEnter")) {
        e.preventDefault();
        if (!e.repeat) toggleFullscreen();
        return;
      }
      // Ctrl+F5 or PrtSc: the picture at 4:3; Ctrl+Shift+F5 one to one;
      // Ctrl+F6 starts or ends a recording of the sound (capture.js).
      if ((e.ctrlKey && e.code === "F5") || e.code === "PrintScreen") {
        e.preventDefault();
        if (!e.repeat && s.captures) s.captures.savePicture(e.ctrlKey && e.shiftKey);
        return;
      }
      if (e.ctrlKey && e.code === "F6") {
        e.preventDefault();
        if (!e.repeat && s.captures) s.captures.toggleSound();
        return;
      }
      if (modifierKeys.has(e.key)) return;
      e.preventDefault();
      const altgr = e.getModifierState && e.getModifierState("AltGraph");
      const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (altgr ? 8 : 0);
      push({ kind: 1, code: e.code, key: e.key, mods: mods });
    },
    true
  );

  // ------------------------------------------------------------ sound

  let audio = null;

  // Browsers let a page sound only after a key or a click on it.
  function unlockSound() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        audio = new Context({ sampleRate: 48000 });
      } catch (error) {
        audio = new Context();
      }
      s.analyser = audio.createAnalyser();
      s.analyser.fftSize = 32768;
      s.analyser.connect(audio.destination);
      audio.onstatechange = noteSound;
      // The speaker's one voice (speaker.js).
      sesticaSpeaker.start(audio, s.analyser).catch((error) => console.warn("no sound: " + error));
    }
    if (audio.state === "suspended") audio.resume().catch(() => {});
    noteSound();
  }
  s.unlockSound = unlockSound;

  function noteSound() {
    soundNote.hidden = !!audio && audio.state === "running";
  }

  s.audioRate = () => (audio && sesticaSpeaker.ready() && audio.state === "running" ? audio.sampleRate : 0);
  s.audioTime = () => (audio ? sesticaSpeaker.time(audio) : 0);
  // Samples from a frame on, in place of all handed over from there on.
  s.play = (samples, start) => sesticaSpeaker.put(samples, start);

  // ------------------------------------------------------------ end

  // ?trace: every line to the console as it comes; the page keeps only the
  // last traceWindow of them (sestica.trace), so a long run holds no more.
  let traceLines = [];
  Object.defineProperty(s, "trace", {
    get: () => traceLines.slice(-s.traceWindow),
  });
  s.traceLine = (line) => {
    traceLines.push(line);
    if (traceLines.length >= 2 * s.traceWindow) traceLines = traceLines.slice(-s.traceWindow);
    s.traceCount++;
    console.log(line);
  };

  s.finish = (status, illegal) => {
    if (s.status !== null) return;
    s.status = status;
    textScreen = true;
    canvas.style.visibility = "hidden";
    document.getElementById("ended-error").hidden = !illegal;
    ended.hidden = false;
    document.getElementById("restart").focus();
    if (s.captures) s.captures.ended(status);
  };

  document.getElementById("restart").addEventListener("click", () => location.reload());

  window.Module = {
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
})();
