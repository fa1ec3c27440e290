// What the program shows, in words, for a screen reader and for anyone who
// asks: the bar's "What does it show?" button puts the whole text under
// the bar, and a polite live region says it as it changes, at most once a
// second and only when it changed. Everything in it is what the program
// shows, read from its trace (the lines it prints, the keys it takes, its
// tones and its palette) and, for the die, from its picture:
//   the clocks: their lines under the dial as printed (time, date);
//   mondel: the prompt it asks, then the octave shown and the key last
//     pressed with its note;
//   lufrin: the face thrown, as a number;
//   the faders: the colour of the wheel's stage the screen shows.
// The programs' own texts are Croatian and marked so (lang="hr").
// sestica.describe() gives the text as it stands.
"use strict";
(function () {
  const s = window.sestica;
  if (!s) return;
  const program = document.body.dataset.program;
  const bar = document.getElementById("bar");

  // ------------------------------------------------------------ the trace's lines

  // A trace text between quotes: \" \\ and \xHH (code page 852) undone.
  const cp852 = { 0x9f: "\u010d", 0x86: "\u0107", 0xe7: "\u0161", 0xa7: "\u017e", 0xd0: "\u0111",
    0xac: "\u010c", 0x8f: "\u0106", 0xe6: "\u0160", 0xa6: "\u017d", 0xd1: "\u0110" };
  function unquote(quoted) {
    return quoted.slice(1, -1).replace(/\\(x([0-9A-Fa-f]{2})|.)/g, (_, e, hex) => {
      if (!hex) return e;
      const c = parseInt(hex, 16);
      return cp852[c] || String.fromCharCode(c);
    });
  }

  // "T kind rest...": [kind, the rest], the time left out.
  function parse(line) {
    const m = /^\S+ (\S+) ?(.*)$/.exec(line);
    return m ? [m[1], m[2]] : [null, ""];
  }

  // A print's row, column and text.
  function printed(rest) {
    const m = /^(\d+) (\d+) (".*")$/.exec(rest);
    return m ? { row: +m[1], column: +m[2], text: unquote(m[3]) } : null;
  }

  // A key as a visitor names it.
  const keyNames = { "\x1b": "Esc", "\r": "Enter", "\t": "Tab", "\b": "Backspace", " ": "Space" };
  function keyName(text) {
    if (keyNames[text]) return keyNames[text];
    if (text.length === 2 && text[0] === "\0") return "a special key";
    return text;
  }

  // ------------------------------------------------------------ each program's facts

  // The text is a list of pieces: a string in English, or [text, "hr"]
  // for the program's own words.
  let pieces = [];
  const hr = (text) => [text, "hr"];

  // The clocks: the texts printed under the dial in the frame last shown
  // (the numerals of the dial are not lines), in their rows' order.
  function clock() {
    let lines = new Map(), drawing = new Map();
    return (kind, rest) => {
      if (kind === "print") {
        const p = printed(rest);
        if (p && !/^\s*\d{1,2}\s*$/.test(p.text)) drawing.set(p.row, p.text.trim());
      } else if (kind === "copy" && drawing.size) {
        lines = drawing;
        drawing = new Map();
        const rows = [...lines.keys()].sort((a, b) => a - b);
        pieces = ["The clock shows "];
        rows.forEach((row, i) => {
          if (i) pieces.push(i === rows.length - 1 ? " and " : ", ");
          pieces.push(hr(lines.get(row)));
        });
        if (!lines.get(rows[rows.length - 1]).endsWith(".")) pieces.push(".");
        return true;
      }
      return false;
    };
  }

  // mondel: a prompt asks for each of its fifteen keys, in order; the key
  // typed then is that prompt's. Then a key given plays its note, or moves
  // the octave shown beside "OKTAVA:".
  function piano() {
    const ask = "Pritisni tipku za ";
    const slots = [];
    let prompt = null, playing = false, octave = null, pressed = null;
    const said = () => {
      if (!playing) {
        pieces = prompt ? ["It asks: ", hr(prompt), "."] : [];
        return;
      }
      pieces = octave === null ? [] : ["Octave ", hr(octave), "."];
      if (pressed) {
        pieces.push((pieces.length ? " " : "") + "Key " + keyName(pressed.key) + " pressed: ");
        pieces.push(pressed.note ? "the note " : "");
        pieces.push(hr(pressed.name), ".");
      } else if (octave !== null) {
        pieces.push(" Each key given plays its note.");
      }
    };
    return (kind, rest) => {
      if (kind === "print") {
        const p = printed(rest);
        if (!p) return false;
        if (p.text.startsWith(ask)) {
          prompt = p.text;
        } else if (p.text.trim() === "OKTAVA:") {
          playing = true;
          prompt = null;
        } else if (playing && /^\s*\d\s*$/.test(p.text)) {
          octave = p.text.trim();
        } else {
          return false;
        }
      } else if (kind === "key") {
        const key = unquote(rest);
        if (!playing && prompt) {
          const what = prompt.slice(ask.length);
          const note = what.startsWith("ton ");
          slots.push({ key, note, name: note ? what.slice(4) : what });
          prompt = null;
        } else if (playing) {
          const slot = slots.find((k) => k.key === key);
          if (!slot) return false;
          pressed = { key, note: slot.note, name: slot.name };
        } else {
          return false;
        }
      } else {
        return false;
      }
      said();
      return true;
    };
  }

  // The faders: the colour of the palette register the whole screen shows,
  // as the stage of the wheel it stands at.
  const wheel = [
    [[63, 0, 0], "red"], [[63, 63, 0], "yellow"], [[0, 63, 0], "green"],
    [[0, 63, 63], "cyan"], [[0, 0, 63], "blue"], [[63, 0, 63], "magenta"],
  ];
  function stageOf(rgb) {
    const pure = wheel.find(([c]) => c.every((v, i) => v === rgb[i]));
    if (pure) return pure[1];
    for (let i = 0; i < wheel.length; ++i) {
      const from = wheel[i][0], to = wheel[(i + 1) % wheel.length][0];
      // Between two neighbours two components hold and one moves.
      if (rgb.every((v, k) => (from[k] === to[k] ? v === from[k] : true)))
        return wheel[i][1] + " turning " + wheel[(i + 1) % wheel.length][1];
    }
    return null;
  }
  function fader() {
    const register = 14;
    return (kind, rest) => {
      if (kind !== "palette") return false;
      const v = rest.split(" ").map(Number);
      if (v[0] !== register) return false;
      const stage = stageOf(v.slice(1));
      if (!stage) return false;
      pieces = ["The whole screen is " + stage + "."];
      return true;
    };
  }

  // lufrin: the die's pips, read from the picture where each face has them.
  // A point is a pip's when it lies well inside one of the face's circles
  // (radius 25), the die's when well outside all of them.
  const faces = [
    [[320, 240]],
    [[280, 200], [360, 280]],
    [[260, 180], [320, 240], [380, 300]],
    [[260, 180], [380, 300], [380, 180], [260, 300]],
    [[260, 180], [380, 300], [380, 180], [260, 300], [320, 240]],
    [[280, 175], [360, 175], [280, 240], [360, 240], [280, 305], [360, 305]],
  ];
  const probes = [...new Set(faces.flat().map((p) => p.join(",")))].map((p) => p.split(",").map(Number));
  function faceShown() {
    const frame = s.lastFrame && s.lastFrame();
    if (!frame || frame.w !== 640 || frame.h !== 480) return null;
    const dark = ([x, y]) => {
      const at = 4 * (y * frame.w + x), d = frame.rgba;
      return d[at] + d[at + 1] + d[at + 2] < 3 * 128;
    };
    // The die stands: its white square, its corner free of pips.
    if (dark([230, 150]) || dark([410, 330])) return null;
    const seen = probes.map(dark);
    for (let f = 0; f < faces.length; ++f) {
      const fits = probes.every(([x, y], i) => {
        const near = Math.min(...faces[f].map(([cx, cy]) => Math.hypot(x - cx, y - cy)));
        return near <= 20 ? seen[i] : near >= 30 ? !seen[i] : true;
      });
      if (fits) return f + 1;
    }
    return null;
  }
  function dice() {
    let face = null;
    const look = () => {
      if (s.status !== null) return;
      const shown = faceShown();
      if (shown !== null && shown !== face) {
        face = shown;
        pieces = ["The die shows " + face + "."];
        changed();
      }
    };
    setInterval(look, 200);
    return () => false;
  }

  const readers = { tarvel: clock, quimbo: clock, mondel: piano, lufrin: dice, serpak: fader, gindle: fader };
  const read = (readers[program] || (() => () => false))();

  // ------------------------------------------------------------ the text on the page

  function render(element) {
    element.textContent = "";
    for (const piece of pieces) {
      if (typeof piece === "string") {
        element.append(piece);
      } else {
        const span = document.createElement("span");
        span.lang = piece[1];
        span.textContent = piece[0];
        element.append(span);
      }
    }
  }
  const plain = () => pieces.map((p) => (typeof p === "string" ? p : p[0])).join("");

  // Said politely, never more than once a second, and only what changed.
  const live = document.createElement("p");
  live.id = "described-live";
  live.className = "visually-hidden";
  live.setAttribute("aria-live", "polite");
  document.body.append(live);
  const gap = 1000;
  let saidText = "", saidAt = -Infinity, waiting = null;
  function sayNow() {
    waiting = null;
    const text = plain();
    if (!text || text === saidText) return;
    saidText = text;
    saidAt = performance.now();
    render(live);
  }
  function changed() {
    if (shown && !shown.hidden) render(shown);
    if (waiting !== null) return;
    waiting = setTimeout(sayNow, Math.max(0, saidAt + gap - performance.now()));
  }

  // The button and its text, under the bar.
  const shown = document.createElement("p");
  shown.id = "described";
  shown.className = "bar";
  shown.hidden = true;
  const ask = document.createElement("button");
  ask.type = "button";
  ask.id = "describe";
  ask.textContent = "What does it show?";
  ask.setAttribute("aria-controls", shown.id);
  ask.setAttribute("aria-expanded", "false");
  // As the controls: a press takes no focus from where typed keys go.
  ask.tabIndex = -1;
  ask.addEventListener("mousedown", (e) => e.preventDefault());
  ask.addEventListener("click", () => {
    render(shown);
    if (!plain()) shown.textContent = "Nothing yet: " + program + " has not shown it.";
    shown.hidden = false;
    ask.setAttribute("aria-expanded", "true");
  });
  if (bar) {
    bar.prepend(ask);
    bar.after(shown);
  }

  s.shownLine = (line) => {
    const [kind, rest] = parse(line);
    if (kind && read(kind, rest)) changed();
  };
  s.describe = plain;
})();
