// The on-screen controls: for a finger, what the keyboard gives the
// program (a row of the keys it needs, the device's own keyboard for any
// other) and what the page's keys do (full screen, saving the picture),
// with the sound switch and its level. Shown on touch devices, with
// ?controls in the address, or by the bar's button. Every key they press
// is a key-down through sestica.pressKey, the path of a typed key; none of
// them takes the keyboard's focus, so typed keys stay the program's. A
// finger presses a key with a tap, so that a swipe over the keys scrolls
// the panel and presses none.
//
// Other parts of the page add their buttons with
// sestica.controls.addButton(label, onPress, title): #controls holds them.
"use strict";
(function () {
  const s = window.sestica;
  const program = document.body.dataset.program;
  const params = new URLSearchParams(location.search);
  const controls = document.getElementById("controls");
  const hints = document.getElementById("hints");
  const showButton = document.getElementById("show-controls");

  const esc = { label: "Esc", code: "Escape", key: "Escape", title: "Esc" };
  // mondel asks for its keys in this order: the notes C to C2, then octave
  // down and up. Its row offers fifteen keys it can take, each under the
  // note it gets when the row is tapped from left to right.
  const notes = ["C", "Cis", "D", "Es", "E", "F", "Fis", "G", "Gis", "A", "B", "H", "C2", "oct \u2212", "oct +"];
  const pianoKeys = [..."awsedftgyhujk"].map((c) => ({ label: c, code: "Key" + c.toUpperCase(), key: c }));
  pianoKeys.push({ label: "-", code: "Minus", key: "-" }, { label: "+", code: "Equal", key: "+", mods: 1 });
  pianoKeys.forEach((k, i) => {
    k.caption = notes[i];
    k.title = "key " + k.label + " (" + notes[i] + " when given in order)";
  });

  // The keys of each program's row: Esc ends quimbo, mondel and lufrin and
  // is a key for the others; lufrin throws again on any other key.
  const rows = {
    tarvel: [esc],
    quimbo: [esc],
    mondel: pianoKeys.concat([esc]),
    lufrin: [{ label: "Throw", code: "Space", key: " ", title: "Space: throw again" }, esc],
    serpak: [esc],
    gindle: [esc],
  };

  // A control never takes the focus from where typed keys go.
  function keepFocus(element) {
    element.addEventListener("mousedown", (e) => e.preventDefault());
    element.tabIndex = -1;
  }

  function button(label, title) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    if (title) b.title = title;
    keepFocus(b);
    return b;
  }

  // ------------------------------------------------------------ the keys

  const keyRow = document.createElement("div");
  keyRow.className = "keys";
  keyRow.id = "control-keys";
  // How far a finger may move on a key and still tap it, in CSS pixels.
  const tapSlop = 10;
  for (const k of rows[program] || [esc]) {
    const b = button("", k.title);
    b.className = "key";
    // A word (Throw) takes two cells of the row, so that it keeps its margins.
    if (k.label.length > 3) b.classList.add("wide");
    b.dataset.code = k.code;
    const cap = document.createElement("span");
    cap.textContent = k.label;
    b.appendChild(cap);
    if (k.caption) {
      const small = document.createElement("small");
      small.textContent = k.caption;
      b.appendChild(small);
    }
    // Pressed as a key is pressed, one key-down: the mouse's when its
    // button goes down; a finger's (or a pen's) when it lifts where it
    // landed. A finger that moves, or that the browser takes for a scroll
    // of the panel (pointercancel), presses nothing. The release gives the
    // program nothing, as a key's release gives none.
    const press = () => s.pressKey(k.code, k.key, k.mods || 0);
    const landed = new Map(); // pointer id -> where it landed
    b.addEventListener("pointerdown", (e) => {
      if (e.pointerType === "mouse") {
        e.preventDefault();
        press();
      } else {
        landed.set(e.pointerId, [e.clientX, e.clientY]);
      }
    });
    b.addEventListener("pointermove", (e) => {
      const at = landed.get(e.pointerId);
      if (at && Math.hypot(e.clientX - at[0], e.clientY - at[1]) > tapSlop) landed.delete(e.pointerId);
    });
    b.addEventListener("pointerup", (e) => {
      if (landed.delete(e.pointerId)) press();
    });
    b.addEventListener("pointercancel", (e) => landed.delete(e.pointerId));
    // A press without a pointer (a screen reader's click).
    b.addEventListener("click", (e) => {
      if (e.detail === 0) s.pressKey(k.code, k.key, k.mods || 0);
    });
    keyRow.appendChild(b);
  }

  // ------------------------------------------------------------ the device's keyboard

  // Any other key: the field raises the device's own keyboard, and what is
  // typed there reaches the program one character a key, in code page 852
  // as typed keys do. Keys that name themselves (Enter, a hardware
  // keyboard's) come through the page's key-downs instead.
  const typing = document.createElement("label");
  typing.className = "typing";
  const field = document.createElement("input");
  field.id = "type-keys";
  field.type = "text";
  field.placeholder = "other keys";
  field.autocomplete = "off";
  field.spellcheck = false;
  field.setAttribute("autocapitalize", "off");
  field.setAttribute("autocorrect", "off");
  field.setAttribute("enterkeyhint", "enter");
  field.setAttribute("aria-label", "Type keys to the program");
  typing.append("Keyboard ", field);

  function forward() {
    const text = field.value;
    field.value = "";
    for (const c of text) s.pressKey("", c, 0);
  }
  field.addEventListener("beforeinput", (e) => {
    const named = { deleteContentBackward: ["Backspace", "Backspace"], insertLineBreak: ["Enter", "Enter"] }[e.inputType];
    if (named) {
      e.preventDefault();
      s.pressKey(named[0], named[1], 0);
    }
  });
  field.addEventListener("input", (e) => {
    if (!e.isComposing) forward();
  });
  field.addEventListener("compositionend", forward);

  // ------------------------------------------------------------ the page's own

  const tools = document.createElement("div");
  tools.className = "tools";
  tools.id = "control-tools";

  function addButton(label, onPress, title) {
    const b = button(label, title);
    b.addEventListener("click", () => onPress(b));
    tools.appendChild(b);
    return b;
  }

  // A browser without full screen for pages (a phone's, often) shows no button for it.
  const fullscreen = addButton("Full screen", () => s.toggleFullscreen(), "full screen, or back (Alt+Enter)");
  fullscreen.id = "control-fullscreen";
  fullscreen.hidden = !document.fullscreenEnabled;
  addButton("Save picture", () => s.savePicture(), "save the picture as a PNG file (Ctrl+F5)").id = "control-save";
  const soundButton = addButton("Sound", () => {
    if (!s.sounding()) {
      s.setMuted(false);
      s.unlockSound();
    } else {
      s.setMuted(!s.muted);
    }
  });
  soundButton.id = "control-sound";

  const level = document.createElement("label");
  level.className = "level";
  const volume = document.createElement("input");
  volume.type = "range";
  volume.min = "0";
  volume.max = "100";
  volume.id = "control-volume";
  volume.value = String(s.volume);
  volume.tabIndex = -1;
  volume.addEventListener("input", () => s.setVolume(Number(volume.value)));
  // Dragged, it lets the focus go again (keys never move it: the page takes them all).
  volume.addEventListener("change", () => volume.blur());
  level.append("Volume ", volume);

  function refresh() {
    const sounding = s.sounding();
    soundButton.textContent = !sounding && !s.muted ? "Start sound" : s.muted ? "Sound: off" : "Sound: on";
    soundButton.setAttribute("aria-pressed", String(sounding && !s.muted));
    volume.value = String(s.volume);
    volume.disabled = s.muted;
  }
  document.addEventListener("sestica-update", refresh);

  controls.append(keyRow, typing, tools, level);
  refresh();

  // ------------------------------------------------------------ shown or not

  function show(shown) {
    controls.hidden = !shown;
    document.body.classList.toggle("with-controls", shown);
    showButton.textContent = shown ? "Hide the controls" : "Controls";
    showButton.title = shown ? "" : "on-screen keys and buttons";
    s.settle();
  }

  hints.textContent = s.touch
    ? " \u00b7 A tap on the picture is the mouse; the keys are on the buttons."
    : " \u00b7 Alt+Enter: full screen, Ctrl+F5: save the picture, Ctrl+F6: record the sound (with Shift, video)";
  showButton.hidden = false;
  keepFocus(showButton);
  showButton.addEventListener("click", () => show(controls.hidden));
  show(s.touch || params.has("controls"));

  s.controls = { element: controls, addButton: addButton, show: show };
})();
