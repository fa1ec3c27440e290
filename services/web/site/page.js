// The page around one program: loading it, the stage and its picture, keys
// and the pointer, WebAudio, the bar's texts; and window.sestica, which the
// program's backend calls and scripts read (status: null while the program
// runs, its exit status once it has ended, named in statuses; state:
// "loading", "running", "ended" or "failed"; paused: whether Pause holds the
// program). The on-screen controls are controls.js's.
"use strict";
(function () {
  const program = document.body.dataset.program;
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const view = document.getElementById("view");
  const draw2d = canvas.getContext("2d");
  // Where the browser can, #view's pixels are an OffscreenCanvas's: what is
  // drawn there goes to the compositor by itself at its next refresh,
  // without a frame of the page's own (no animation frame, no lifecycle, no
  // commit of the page's layers), which costs more than the drawing. Else
  // the frame is drawn at the page's next animation frame.
  const offscreen =
    view.transferControlToOffscreen && window.OffscreenCanvasRenderingContext2D ? view.transferControlToOffscreen() : null;
  const viewCanvas = offscreen || view;
  const view2d = viewCanvas.getContext("2d", { alpha: false });
  const message = document.getElementById("message");
  const soundNote = document.getElementById("sound-note");
  const stateNote = document.getElementById("state-note");
  const ended = document.getElementById("ended");
  // A device whose pointer is a finger: the on-screen controls show, the bar
  // names taps, not keys.
  const touch = matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0;
  document.body.classList.toggle("touch", touch);

  const s = (window.sestica = {
    status: null,
    state: "loading",
    inputs: [],
    frames: 0,
    analyser: null,
    touch: touch,
    volume: 25,
    muted: false,
    paused: false,
    placement: null,
    // ?trace: the trace's lines so far, and the most of the last ones kept
    // (the backend sets it from ?trace=N).
    traceCount: 0,
    traceWindow: 10000,
  });

  // ------------------------------------------------------------ time

  // The program's waits (web_sleep). A wait ends when input comes or at
  // its time or after, its time rounded up to whole milliseconds as the
  // desktop's waits are: never by spinning through turns of the event loop
  // while the time comes. A wait under a millisecond is one turn; a longer
  // one a timer. Timers set from a timer's task are held to at least 4 ms
  // once such tasks nest, so a short one is set from a message's task.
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
        timer = setTimeout(done, Math.ceil(ms));
        return;
      }
      const from = performance.now();
      turn =
        ms < 1
          ? done
          : () => {
              const left = Math.ceil(ms - (performance.now() - from));
              if (left > 0) timer = setTimeout(done, left);
              else done();
            };
      channel.port2.postMessage(0);
    });

  // Pause holds the program as the PC's BIOS did, until the next key, which
  // the program never gets: its time stands still meanwhile (the backend
  // counts the page's clock less the time paused), its waits wait, the
  // sound holds where it is. The page's own keys go on working.
  let pausedAt = null, pausedFor = 0;
  s.pausedMs = () => pausedFor + (pausedAt === null ? 0 : performance.now() - pausedAt);
  // The program's clock: the page's, less the time it was paused.
  const programClock = () => performance.now() - s.pausedMs();

  function pause() {
    if (s.paused || s.status !== null || s.state !== "running") return;
    pausedAt = performance.now();
    s.paused = true;
    holdSound(true);
    updateBar();
  }

  function goOn() {
    pausedFor += performance.now() - pausedAt;
    pausedAt = null;
    s.paused = false;
    holdSound(false);
    updateBar();
    if (wake) wake();
  }

  // Pause held or let go from outside the page (api.js), as the Pause key
  // and the next key do; and the run ended, as closing the desktop's
  // window ends it (status 0).
  s.setPaused = (on) => (on ? pause() : s.paused && goOn());
  s.endRun = () => {
    if (s.paused) goOn();
    push({ kind: 6 });
  };

  // Queues a raw event for the backend (kinds: 1 key, 2 motion, 3 buttons,
  // 4 settle, 5 focus, 6 end), stamped with the program's clock.
  function push(event) {
    if (s.status !== null) return;
    if (event.t === undefined) event.t = programClock();
    s.inputs.push(event);
    if (wake) wake();
  }

  // ------------------------------------------------------------ picture

  // The frame lives in #screen, the mode's pixels one to one; #view shows
  // it on the stage, one canvas pixel a device pixel, where the backend
  // placed it (web/page.h: the largest 4:3 that fits): whole multiples
  // copied pixel for pixel, else enlarged by whole factors into `prescaled`
  // and brought down to the exact size with linear filtering, so only the
  // edges of a mode pixel blend.
  const prescaled = document.createElement("canvas");
  const prescaled2d = prescaled.getContext("2d", { alpha: false });
  let frameW = 640, frameH = 480, textScreen = true, image = null, drawPending = false;
  let dirty = null; // the frame's rectangle not yet drawn on the stage

  const ratio = () => window.devicePixelRatio || 1;

  // The stage's size in device pixels.
  s.stageSize = () => {
    const r = stage.getBoundingClientRect();
    return [Math.max(0, Math.floor(r.width * ratio() + 1e-6)), Math.max(0, Math.floor(r.height * ratio() + 1e-6))];
  };

  function addDirty(x, y, w, h) {
    if (w <= 0 || h <= 0) return;
    if (!dirty) {
      dirty = { x0: x, y0: y, x1: x + w, y1: y + h };
      return;
    }
    dirty.x0 = Math.min(dirty.x0, x);
    dirty.y0 = Math.min(dirty.y0, y);
    dirty.x1 = Math.max(dirty.x1, x + w);
    dirty.y1 = Math.max(dirty.y1, y + h);
  }

  function schedule() {
    if (offscreen) {
      draw();
      return;
    }
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(draw);
    }
  }

  s.place = (p) => {
    s.placement = p;
    viewCanvas.width = p.stageW;
    viewCanvas.height = p.stageH;
    view.style.width = p.stageW / ratio() + "px";
    view.style.height = p.stageH / ratio() + "px";
    if (!p.direct && (prescaled.width !== p.prescaleW || prescaled.height !== p.prescaleH)) {
      prescaled.width = p.prescaleW;
      prescaled.height = p.prescaleH;
    }
    addDirty(0, 0, frameW, frameH);
    schedule();
  };

  // Draws the frame's rectangle `d` onto the stage.
  function drawView(d) {
    const p = s.placement;
    if (!p || p.w <= 0 || p.h <= 0) return;
    const clip = (g, x0, y0, x1, y1) => {
      g.save();
      g.beginPath();
      g.rect(x0, y0, x1 - x0, y1 - y0);
      g.clip();
    };
    if (p.direct) {
      const kx = p.w / frameW, ky = p.h / frameH;
      view2d.imageSmoothingEnabled = false;
      clip(view2d, p.x + d.x0 * kx, p.y + d.y0 * ky, p.x + d.x1 * kx, p.y + d.y1 * ky);
      view2d.drawImage(canvas, 0, 0, frameW, frameH, p.x, p.y, p.w, p.h);
      view2d.restore();
      return;
    }
    const kx = p.prescaleW / frameW, ky = p.prescaleH / frameH;
    prescaled2d.imageSmoothingEnabled = false;
    clip(prescaled2d, d.x0 * kx, d.y0 * ky, d.x1 * kx, d.y1 * ky);
    prescaled2d.drawImage(canvas, 0, 0, frameW, frameH, 0, 0, p.prescaleW, p.prescaleH);
    prescaled2d.restore();
    // The output pixels whose filter reaches the changed enlarged pixels.
    const sx = p.w / p.prescaleW, sy = p.h / p.prescaleH;
    const x0 = Math.max(0, Math.floor((d.x0 * kx - 1) * sx)), x1 = Math.min(p.w, Math.ceil((d.x1 * kx + 1) * sx));
    const y0 = Math.max(0, Math.floor((d.y0 * ky - 1) * sy)), y1 = Math.min(p.h, Math.ceil((d.y1 * ky + 1) * sy));
    view2d.imageSmoothingEnabled = true;
    view2d.imageSmoothingQuality = "low";
    clip(view2d, p.x + x0, p.y + y0, p.x + x1, p.y + y1);
    view2d.drawImage(prescaled, 0, 0, p.prescaleW, p.prescaleH, p.x, p.y, p.w, p.h);
    view2d.restore();
  }

  // A picture of one colour (`solid`, a CSS colour) is one fill of the
  // mode's canvas and one of its place on the stage, at any scale: its
  // pixels go into `image` only when they are asked for (`unfilled`), and
  // the enlarged canvas is drawn whole at the next picture of more colours.
  let solid = null, unfilled = null, prescaledStale = false;

  function fillImage() {
    if (unfilled === null) return;
    new Uint32Array(image.data.buffer).fill(unfilled);
    unfilled = null;
  }

  function draw() {
    drawPending = false;
    if (!image || textScreen || !dirty) return;
    const p = s.placement;
    if (solid !== null) {
      draw2d.fillStyle = view2d.fillStyle = solid;
      draw2d.fillRect(0, 0, frameW, frameH);
      if (p && p.w > 0 && p.h > 0) view2d.fillRect(p.x, p.y, p.w, p.h);
      prescaledStale = true;
    } else {
      if (prescaledStale && p && !p.direct) addDirty(0, 0, frameW, frameH);
      prescaledStale = false;
      // The mode's pixels that changed since the last refresh, then the
      // stage's pixels they reach.
      draw2d.putImageData(image, 0, 0, dirty.x0, dirty.y0, dirty.x1 - dirty.x0, dirty.y1 - dirty.y0);
      drawView(dirty);
    }
    dirty = null;
    s.frames++;
    // When the first picture was drawn, from the navigation's start (not
    // the black of a cleared screen): tools/web-budgets reads it.
    if (!s.firstPictureAt && solid !== "#000000") s.firstPictureAt = performance.now();
  }

  function showPicture(shown) {
    const v = shown ? "visible" : "hidden";
    canvas.style.visibility = v;
    view.style.visibility = v;
  }

  s.present = (rgba, w, h, changed, colour) => {
    if (!rgba) {
      textScreen = true;
      showPicture(false);
      return;
    }
    if (canvas.width !== w || canvas.height !== h || !image) {
      canvas.width = w;
      canvas.height = h;
      image = draw2d.createImageData(w, h);
      unfilled = null;
    }
    frameW = w;
    frameH = h;
    // One colour (0xRRGGBB): the whole picture is that fill.
    solid = colour === null || colour === undefined ? null : "#" + (0x1000000 + colour).toString(16).slice(1);
    if (solid !== null) {
      unfilled = 0xff000000 | (colour & 0xff) << 16 | (colour & 0xff00) | (colour >> 16 & 0xff);
      changed = { x: 0, y: 0, w: w, h: h };
    } else {
      fillImage();
    }
    // Only the changed rectangle is new: its rows are copied.
    if (textScreen) changed = { x: 0, y: 0, w: w, h: h };
    if (solid === null && changed.w === w) {
      image.data.set(rgba.subarray(changed.y * w * 4, (changed.y + changed.h) * w * 4), changed.y * w * 4);
    } else if (solid === null) {
      for (let y = changed.y, at = (y * w + changed.x) * 4; y < changed.y + changed.h; y++, at += w * 4)
        image.data.set(rgba.subarray(at, at + changed.w * 4), at);
    }
    if (textScreen) {
      textScreen = false;
      showPicture(true);
    }
    addDirty(changed.x, changed.y, changed.w, changed.h);
    schedule();
  };
  // The frame last presented, its RGBA pixels whole; null on the text screen.
  s.lastFrame = () => {
    if (!image || textScreen) return null;
    fillImage();
    return { rgba: image.data, w: frameW, h: frameH };
  };

  // The panel of controls and texts sits beside the picture where the
  // window is wide enough to leave the picture its whole height, else under it.
  const panel = document.getElementById("panel");
  const sideRoom = 200; // CSS px the panel needs beside the picture
  function arrange() {
    const beside = innerWidth - (innerHeight * 4) / 3 >= sideRoom;
    document.body.classList.toggle("beside", beside);
    panel.style.width = beside ? Math.floor(innerWidth - (innerHeight * 4) / 3) + "px" : "";
  }

  // The page changed size, shape or focus: the backend places the picture
  // anew, and the pointer's place now is no move of the mouse.
  function settle() {
    arrange();
    push({ kind: 4 });
  }
  s.settle = settle;

  addEventListener("resize", settle);
  document.addEventListener("fullscreenchange", settle);
  matchMedia("(orientation: portrait)").addEventListener("change", settle);
  // The panel's texts and controls change the stage's size too.
  let stageW = 0, stageH = 0;
  if (window.ResizeObserver)
    new ResizeObserver(() => {
      const r = stage.getBoundingClientRect();
      if (r.width === stageW && r.height === stageH) return;
      stageW = r.width;
      stageH = r.height;
      push({ kind: 4 });
    }).observe(stage);
  arrange();

  // A press beside the picture (the bar's Controls button, its link, a
  // control) finds what it pressed where it was when it ends: under the
  // picture the panel keeps its height from the press to the click that
  // follows, whatever its texts become meanwhile (sound starting, the
  // program's state), so nothing in it moves under the pointer. A press
  // held long keeps it too (Firefox's sound starts up to a second after the
  // press); only a release the page never hears of lets go, after 10 s.
  let holding = null;
  function hold() {
    clearTimeout(holding);
    holding = setTimeout(letGo, 10000);
    if (!document.body.classList.contains("beside")) panel.style.height = panel.getBoundingClientRect().height + "px";
  }
  function letGo() {
    clearTimeout(holding);
    holding = null;
    panel.style.height = "";
  }
  function letGoSoon(ms) {
    if (holding === null) return;
    clearTimeout(holding);
    holding = setTimeout(letGo, ms);
  }

  // The whole page goes full screen, its controls with it where they show.
  function toggleFullscreen() {
    if (!document.fullscreenEnabled) return;
    const done = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    if (done) done.catch(() => {});
  }
  s.toggleFullscreen = toggleFullscreen;

  // The picture saved as the window's own keys save it (capture.js).
  s.savePicture = (raw) => {
    if (s.captures) s.captures.savePicture(!!raw);
  };

  // ------------------------------------------------------------ pointer

  // The stage is the program's window: the pointer there is the mouse, by
  // the desktop's rules (web/page.h). Presses that start elsewhere (on a
  // control) are not the program's, nor their releases.
  let pushedButtons = 0, foreign = 0;

  function onStage(e) {
    return e.target instanceof Node && stage.contains(e.target);
  }

  function motion(e) {
    const r = stage.getBoundingClientRect();
    const p = s.placement;
    const x = (e.clientX - r.left) * ratio(), y = (e.clientY - r.top) * ratio();
    if (p) view.style.cursor = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h ? "none" : "";
    push({ kind: 2, x: x, y: y, screenX: e.screenX, screenY: e.screenY });
  }

  // Buttons as the driver counts them (bit 0 left, 1 right, 2 middle,
  // which is the order of PointerEvent.buttons).
  function buttons(e, here) {
    const now = e.buttons & 7;
    const down = now & ~(pushedButtons | foreign);
    if (!here) foreign |= down;
    foreign &= now;
    const word = now & ~foreign;
    if (word !== pushedButtons) {
      pushedButtons = word;
      push({ kind: 3, buttons: word, touch: e.pointerType === "touch" });
    }
  }

  addEventListener("pointermove", (e) => {
    if (onStage(e)) motion(e);
    if ((e.buttons & 7) !== (pushedButtons | foreign)) buttons(e, onStage(e));
  });
  addEventListener("pointerdown", (e) => {
    const here = onStage(e);
    if (!here && e.isPrimary && panel.contains(e.target)) hold();
    unlockSound();
    if (here) {
      e.preventDefault();
      motion(e);
    }
    buttons(e, here);
  });
  addEventListener("pointerup", (e) => {
    // A finger's touch lets the page sound only once it lifts; the click
    // it gives comes after.
    letGoSoon(e.pointerType === "mouse" ? 0 : 400);
    unlockSound();
    buttons(e, onStage(e));
  });
  addEventListener("click", () => letGoSoon(0));
  addEventListener("pointercancel", (e) => {
    letGo();
    buttons(e, false);
  });
  stage.addEventListener("contextmenu", (e) => e.preventDefault());
  addEventListener("focus", () => push({ kind: 5, gained: true }));
  addEventListener("blur", () => push({ kind: 5, gained: false }));
  // A page that opens with the focus has had it since long before.
  if (document.hasFocus()) push({ kind: 5, gained: true, t: -1e9 });

  // ------------------------------------------------------------ keys

  const modifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "ScrollLock", "OS"]);

  // A key-down as the program gets it: the key's place (KeyboardEvent.code),
  // what it means (KeyboardEvent.key) and the modifiers (1 Shift, 2 Ctrl, 4
  // Alt, 8 AltGr), through the BIOS tables of web/dom_keys.cpp. The
  // on-screen controls press their keys through here too.
  s.pressKey = (code, key, mods) => {
    unlockSound();
    // The key that ends a pause is not the program's.
    if (s.paused) goOn();
    else push({ kind: 1, code: code, key: key, mods: mods | 0 });
  };

  // The window's keys of the desktop, Ctrl+F7 to Ctrl+F9: the sound off or
  // on again, the volume down or up by 10 (either turns the sound on). The
  // bar says the level for a moment, as the desktop's title does.
  const volumeStep = 10;
  function soundKey(code) {
    if (code === "F7") s.setMuted(!s.muted);
    else s.setVolume(s.volume + (code === "F9" ? volumeStep : -volumeStep), true);
    say(s.muted ? "sound off" : "volume " + s.volume);
  }

  addEventListener(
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
      // Ctrl+F6 starts or ends a recording of the sound (capture.js), with
      // Shift a video of the picture and the sound (video.js).
      if ((e.ctrlKey && e.code === "F5") || e.code === "PrintScreen") {
        e.preventDefault();
        if (!e.repeat && s.captures) s.captures.savePicture(e.ctrlKey && e.shiftKey);
        return;
      }
      if (e.ctrlKey && e.code === "F6") {
        e.preventDefault();
        if (!e.repeat && e.shiftKey && s.video) s.video.toggle();
        else if (!e.repeat && s.captures) s.captures.toggleSound();
        return;
      }
      // Held, Ctrl+F8 and Ctrl+F9 go on moving the volume; Ctrl+F7 does not repeat.
      if (e.ctrlKey && (e.code === "F7" || e.code === "F8" || e.code === "F9")) {
        e.preventDefault();
        if (!(e.repeat && e.code === "F7")) soundKey(e.code);
        return;
      }
      // Ctrl+F10 leaves the keys to the page's controls, and takes them
      // back (keyboard.js); meanwhile none is the program's.
      if (e.ctrlKey && e.code === "F10") {
        e.preventDefault();
        if (!e.repeat && s.keys) s.keys.toggle();
        return;
      }
      if (s.keys && s.keys.toPage) return;
      if (modifierKeys.has(e.key)) return;
      if (s.paused) {
        // As the BIOS ends its pause: the next key, which is then forgotten.
        e.preventDefault();
        if (!e.repeat && e.code !== "Pause") goOn();
        return;
      }
      if (e.code === "Pause" && !e.ctrlKey) {
        e.preventDefault();
        if (!e.repeat) pause();
        return;
      }
      // A device's own keyboard names no key while it types: its text
      // reaches the program through the controls' text field.
      if (e.isComposing || e.keyCode === 229 || e.key === "Unidentified" || e.key === "Process") return;
      e.preventDefault();
      const altgr = e.getModifierState && e.getModifierState("AltGraph");
      const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (altgr ? 8 : 0);
      push({ kind: 1, code: e.code, key: e.key, mods: mods });
    },
    true
  );

  // ------------------------------------------------------------ sound

  let audio = null, output = null;
  // The sound held still by a pause, until it runs again.
  let held = false;

  // Browsers let a page sound only after a key, a click or a tap on it:
  // the audio context is made, or resumed, only in such a moment (a
  // finger's touch counts once it lifts), so the browser never refuses it.
  const activation = navigator.userActivation;
  function unlockSound() {
    if (s.status !== null || s.state === "failed") return;
    if (activation && !activation.isActive) return;
    if (held) return;
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        audio = new Context({ sampleRate: 48000 });
      } catch (error) {
        audio = new Context();
      }
      // Voices into the sound switch, then what is heard: the analyser
      // hears what the speakers do.
      output = audio.createGain();
      output.gain.value = gain();
      s.analyser = audio.createAnalyser();
      s.analyser.fftSize = 32768;
      output.connect(s.analyser);
      s.analyser.connect(audio.destination);
      audio.onstatechange = () => {
        if (held && !s.paused && audio.state === "running") held = false;
        updateBar();
      };
      // The speaker's one voice (speaker.js), into the sound switch.
      sesticaSpeaker.start(audio, output).catch((error) => console.warn("no sound: " + error));
    }
    if (audio.state === "suspended") audio.resume().catch(() => {});
    updateBar();
  }
  s.unlockSound = unlockSound;

  // A pause holds what sounds where it is; it goes on from there after.
  function holdSound(hold) {
    if (!audio || (!held && audio.state !== "running")) return;
    held = true;
    (hold ? audio.suspend() : audio.resume()).catch(() => {});
  }

  // Whether the page sounds now (or would, but for a pause).
  s.sounding = () => !!audio && (audio.state === "running" || held);

  // The speaker's samples come at the default level (25), as a recording
  // keeps them; the sound switch and the volume scale what is heard, at once.
  const defaultVolume = 25;
  const gain = () => (s.muted ? 0 : s.volume / defaultVolume);
  function applyGain() {
    if (output) output.gain.setValueAtTime(gain(), audio.currentTime);
  }
  // The level in the page's address (the backend read it), and the control's.
  s.setVolume = (v, unmute) => {
    s.volume = Math.min(100, Math.max(0, v | 0));
    if (unmute) s.muted = false;
    applyGain();
    updateBar();
  };
  s.setMuted = (muted) => {
    s.muted = !!muted;
    applyGain();
    updateBar();
  };

  s.audioRate = () => (audio && sesticaSpeaker.ready() && s.sounding() ? audio.sampleRate : 0);
  s.audioTime = () => (audio ? sesticaSpeaker.time(audio) : 0);
  // Samples from a frame on, in place of all handed over from there on.
  s.play = (samples, start) => sesticaSpeaker.put(samples, start);

  // ------------------------------------------------------------ the bar

  // The bar says what the page is doing and what it waits for, and never
  // promises sound that will not come.
  let stateText = "";
  function updateBar() {
    const running = s.state === "running";
    let sound = "";
    if (running && !s.muted && !s.paused) {
      if (!(window.AudioContext || window.webkitAudioContext)) sound = "This browser gives the page no sound.";
      else if (!s.sounding()) sound = touch ? "Sound starts with the first tap." : "Sound starts with the first key or click.";
    }
    soundNote.textContent = sound ? " \u00b7 " + sound : "";
    soundNote.hidden = !sound;
    const state = s.paused && running ? "Paused: a key goes on." : stateText;
    stateNote.textContent = state ? " \u00b7 " + state : "";
    stateNote.hidden = !state;
    document.body.dataset.state = s.state;
    document.dispatchEvent(new Event("sestica-update"));
  }

  function setState(state, text) {
    s.state = state;
    stateText = text;
    updateBar();
  }

  // What a key of the page did, said in the bar for a moment.
  const keyNote = document.getElementById("key-note");
  let keyNoteTimer = null;
  function say(text) {
    keyNote.textContent = " \u00b7 " + text;
    keyNote.hidden = false;
    clearTimeout(keyNoteTimer);
    keyNoteTimer = setTimeout(() => (keyNote.hidden = true), 3000);
  }

  // A failure, said to the visitor in one sentence on the stage and in the
  // bar; what the site's developer can do about it (`developer`) goes to
  // the console only.
  function fail(sentence, developer) {
    if (s.state === "failed" || s.status !== null) return;
    if (developer) console.warn(program + ": " + developer);
    message.textContent = sentence;
    message.className = "failure";
    message.hidden = false;
    showPicture(false);
    setState("failed", "Stopped.");
  }
  s.fail = fail;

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

  // The exit statuses a run ends with, named as services/kit/status.h
  // names them (the page tests check the two agree).
  const statuses = Object.freeze({
    ended: 0,
    notStarted: 1,
    badScript: 2,
    timeLimit: 3,
    snapFailed: 4,
    illegalFunctionCall: 5,
    traceFailed: 6,
    outOfMemory: 7,
  });
  s.statuses = statuses;

  // The program has ended with `status`: what it means is said from the
  // status alone. The layer that says so leads on: to start the program
  // again, or to the index and the other programs.
  const restart = document.getElementById("restart");
  let restartSearch = null; // the address to start again with, if not this one
  s.finish = (status, sentence) => {
    if (s.status !== null) return;
    s.status = status;
    if (s.paused) goOn();
    const illegal = status === statuses.illegalFunctionCall;
    textScreen = true;
    showPicture(false);
    document.getElementById("ended-error").hidden = !illegal;
    if (sentence) document.getElementById("ended-text").textContent = sentence;
    ended.hidden = false;
    setState("ended", sentence ? "Did not start." : illegal ? "Ended with Illegal function call." : "Ended.");
    restart.focus();
    if (s.captures) s.captures.ended(status);
  };

  // The program did not start with the script it was to replay: the
  // sentence says why, the status stays the run's, and it starts again
  // without the script.
  s.refuse = (status, sentence) => {
    const p = new URLSearchParams(location.search);
    p.delete("replay");
    restartSearch = p.toString().replace(/=(&|$)/g, "$1");
    restart.textContent = "Start it without the script";
    s.finish(status, sentence);
  };

  restart.addEventListener("click", () => {
    if (restartSearch === null) location.reload();
    else location.search = restartSearch;
  });

  // ------------------------------------------------------------ loading

  const kB = (n) => Math.round(n / 1024);

  function loading(text) {
    message.textContent = text;
    message.className = "loading";
    message.hidden = false;
    stateNote.textContent = " \u00b7 " + text;
    stateNote.hidden = false;
  }

  // The program's WebAssembly, read with its progress shown, then compiled.
  // The program's wasm, fetched and compiled as it comes in from the moment
  // this script runs, not once the document and the program's script are
  // ready: by the time the script asks for it (instantiate), it is mostly
  // compiled. Its bytes are counted on the way for the loading text. A
  // promise of the compiled module; its failures carry the sentences.
  const rebuild = "build the site again with ./dev build-web and serve its whole folder";
  const wasmFile = program + ".wasm";
  const damaged = () => {
    throw {
      sentence: program + " cannot start: its file " + wasmFile + " on the server is damaged or cut short.",
      developer: wasmFile + " is damaged or cut short: " + rebuild,
    };
  };
  function compileWasm() {
    if (typeof WebAssembly !== "object") return null;
    return fetch(wasmFile, { credentials: "same-origin" })
      .catch(() => {
        throw { sentence: wasmFile + " could not be fetched: check the connection and that the server still runs, then reload the page." };
      })
      .then((response) => {
        if (!response.ok)
          throw {
            sentence: program + " cannot start: its file " + wasmFile + " is missing on the server (" + response.status + ").",
            developer: wasmFile + " is missing (" + response.status + "): " + rebuild,
          };
        const total = Number(response.headers.get("Content-Length")) || 0;
        let got = 0;
        const counted = (n) => {
          got += n;
          s.loaded = got;
          if (s.state === "loading")
            loading("Loading " + program + ": " + kB(got) + (total ? " of " + kB(total) : "") + " kB");
        };
        if (!response.body || !response.body.getReader) return response.arrayBuffer().then((b) => WebAssembly.compile(b));
        if (WebAssembly.compileStreaming && window.TransformStream) {
          const through = response.body.pipeThrough(
            new TransformStream({
              transform(chunk, out) {
                counted(chunk.length);
                out.enqueue(chunk);
              },
            })
          );
          return WebAssembly.compileStreaming(new Response(through, { headers: { "Content-Type": "application/wasm" } }));
        }
        const reader = response.body.getReader();
        const parts = [];
        const next = () =>
          reader.read().then(({ done, value }) => {
            if (done) {
              const bytes = new Uint8Array(got);
              let at = 0;
              for (const part of parts) {
                bytes.set(part, at);
                at += part.length;
              }
              return WebAssembly.compile(bytes);
            }
            parts.push(value);
            counted(value.length);
            return next();
          });
        return next();
      })
      .catch((error) => {
        // What the compile refused, or a stream that broke off: the file
        // is damaged or cut short (Firefox says so of a cut stream as
        // running out of memory).
        if (error && error.sentence) throw error;
        damaged();
      });
  }
  const compiled = location.protocol === "file:" ? null : compileWasm();
  // Its failure is said when the program's script asks for it (one whose
  // script is missing says that instead); until then it is no unhandled
  // rejection.
  if (compiled) compiled.catch(() => {});

  function instantiate(imports, receive) {
    if (typeof WebAssembly !== "object") {
      fail("This browser cannot run WebAssembly: open the page in a current browser.");
      return {};
    }
    compiled
      .then((module) => {
        loading("Starting " + program);
        return WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), damaged);
      })
      .catch((error) =>
        error && error.sentence
          ? fail(error.sentence, error.developer)
          : fail(program + " could not start (" + error + "): reload the page.")
      );
    return {};
  }

  function load() {
    if (location.protocol === "file:") {
      fail(
        "This page runs only when a web server serves it, not opened as a file.",
        "serve the folder, for example with ./dev web, and open the address it prints"
      );
      return;
    }
    loading("Loading " + program);
    window.Module = {
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      instantiateWasm: instantiate,
      onRuntimeInitialized: () => {
        message.hidden = true;
        setState("running", "");
      },
      onAbort: () => fail(program + " stopped on an internal error: reload the page to start it again."),
    };
    const script = document.createElement("script");
    script.src = program + ".js";
    script.onerror = () =>
      fail(
        program + " cannot start: its file " + program + ".js is missing on the server.",
        program + ".js is missing: build the site again with ./dev build-web and serve its whole folder"
      );
    document.body.appendChild(script);
  }

  // A program's script that does not parse, or that stops with an error.
  addEventListener("error", (e) => {
    if (s.state === "loading" && e.filename && e.filename.endsWith("/" + program + ".js"))
      fail(
        program + " cannot start: its file " + program + ".js on the server is damaged or cut short.",
        program + ".js is damaged or cut short: build the site again with ./dev build-web and serve its whole folder"
      );
    else if (s.state === "running" && s.status === null && e.error instanceof WebAssembly.RuntimeError)
      fail(program + " stopped on an internal error: reload the page to start it again.");
  });

  updateBar();
  // The controls (controls.js) are in place once the document is.
  addEventListener("DOMContentLoaded", load);
})();
