// The page's captures, as the desktop's: the picture (Ctrl+F5 at 4:3 in the
// one capture size, Ctrl+Shift+F5 one to one), a recording of the speaker
// (Ctrl+F6, as a WAV file), the session kept as a script (?record) and a
// script replayed (?replay=FILE, or one chosen here); each saved as a
// download named NAME_NNN as the desktop names its captures. The pictures
// and sounds are made by the backend (web_backend.cpp); this file turns
// them into files, and holds the buttons.
"use strict";
(function () {
  const s = window.sestica;
  const program = document.body.dataset.program;
  const params = new URLSearchParams(location.search);
  const recordingSession = params.has("record");

  let sound = null;     // the recording's WAV sample bytes so far, while it records
  let session = [];     // the recorded session's script so far

  // The next NAME_NNN.EXT: the numbers go on from the last this browser
  // saved for the program (the downloads folder is not the page's to read).
  function numbered(kind, suffix) {
    const key = "sestica.captures." + program + "." + kind;
    let n = 0;
    try {
      n = parseInt(localStorage.getItem(key) || "0", 10) || 0;
      localStorage.setItem(key, String(n + 1));
    } catch (error) {
      n = c.saved.length;
    }
    return program + "_" + String(n).padStart(3, "0") + suffix;
  }

  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    c.saved.push(name);
    say("saved " + name);
  }

  // The backend's time now, as a script's `at` writes it.
  function scriptTime() {
    const t = Module._sestica_now ? Module._sestica_now() : 0;
    return t.toFixed(6).replace(/0+$/, "").replace(/\.$/, "");
  }

  function exported(name) {
    return typeof Module["_" + name] === "function" && Module.calledRun;
  }

  const c = (s.captures = {
    saved: [], // the names downloaded, in order

    // ---- what the keys and buttons do

    savePicture(raw) {
      if (!exported("sestica_save_picture") || !Module._sestica_save_picture(raw ? 1 : 0))
        say("no picture to save: the text screen shows");
    },

    toggleSound() {
      if (s.unlockSound) s.unlockSound();
      if (exported("sestica_toggle_sound_recording")) Module._sestica_toggle_sound_recording();
    },

    // The recorded session so far; while the program runs it ends with a
    // stop at this moment, so that its replay ends here too.
    saveSession() {
      const parts = session.slice();
      if (s.status === null) parts.push(new TextEncoder().encode("at " + scriptTime() + " stop\n"));
      download(new Blob(parts, { type: "text/plain" }), numbered("script", ".script"));
    },

    // ---- what the backend calls

    picture(rgba, width, height, raw) {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
      const name = numbered("png", raw ? "-raw.png" : ".png");
      canvas.toBlob((blob) => blob && download(blob, name), "image/png");
    },

    soundBegun() {
      sound = [];
      update();
      say("recording the sound (Ctrl+F6 ends it)");
    },
    soundBytes(bytes) {
      if (sound) sound.push(bytes);
    },
    soundEnded(header) {
      const parts = [header].concat(sound || []);
      sound = null;
      update();
      download(new Blob(parts, { type: "audio/wav" }), numbered("wav", ".wav"));
    },

    sessionText(bytes) {
      session.push(bytes);
    },

    // The bytes of the script to replay: a file of the site, or with no
    // name the one chosen on this page.
    async scriptBytes(name) {
      if (name === "") {
        const kept = sessionStorage.getItem("sestica.replay." + program);
        if (kept === null) throw new Error("no script was chosen on this page");
        return Uint8Array.from(kept, (ch) => ch.charCodeAt(0));
      }
      const response = await fetch(name);
      if (!response.ok) throw new Error(response.status + " " + response.statusText);
      return new Uint8Array(await response.arrayBuffer());
    },

    // The program has ended: a recorded session is saved, whole.
    ended() {
      if (recordingSession) c.saveSession();
      update();
    },
  });

  // ------------------------------------------------------------ buttons

  // Where the buttons go: the page's controls bar when it has one, else a
  // small menu of their own at the end of the page's bar, so the picture
  // keeps its room.
  let bar = document.getElementById("controls");
  let holder = bar;
  if (!bar) {
    holder = document.createElement("span");
    holder.id = "capture-controls";
    const opener = document.createElement("button");
    opener.type = "button";
    opener.textContent = "Captures";
    opener.setAttribute("aria-expanded", "false");
    bar = document.createElement("div");
    bar.className = "capture-menu";
    bar.hidden = true;
    opener.addEventListener("click", () => {
      bar.hidden = !bar.hidden;
      opener.setAttribute("aria-expanded", String(!bar.hidden));
      opener.blur();
      // Above the button, inside the window.
      const r = opener.getBoundingClientRect();
      bar.style.bottom = innerHeight - r.top + 6 + "px";
      bar.style.left = Math.max(0, Math.min(r.left, innerWidth - bar.offsetWidth - 4)) + "px";
    });
    holder.append(" \u00b7 ", opener, bar);
    document.querySelector("p.bar").appendChild(holder);
  }
  // Pointer events on the buttons are the page's, not the program's.
  for (const type of ["pointerdown", "pointerup", "pointermove", "pointercancel"])
    holder.addEventListener(type, (e) => e.stopPropagation());

  function button(label, title, action) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    b.title = title;
    b.addEventListener("click", () => {
      action();
      b.blur();
    });
    bar.appendChild(b);
    return b;
  }

  const status = document.createElement("span");
  status.className = "capture-status";

  function say(text) {
    status.textContent = text;
  }

  // The page again, its address changed (a session recorded, a script replayed).
  function restartWith(change) {
    const p = new URLSearchParams(location.search);
    p.delete("record");
    p.delete("replay");
    change(p);
    location.search = p.toString().replace(/=(&|$)/g, "$1");
  }

  button("Picture (Ctrl+F5)", "The picture at 4:3, 1280x960", () => c.savePicture(false));
  button("Picture 1:1 (Ctrl+Shift+F5)", "The mode's own pixels, one to one", () => c.savePicture(true));
  const soundButton = button("Record sound (Ctrl+F6)", "Starts or ends a recording of the speaker, saved as WAV", () =>
    c.toggleSound()
  );
  if (recordingSession)
    button("Save session", "The session so far as a script, to replay here or natively", () => c.saveSession());
  else
    button("Record session", "Starts the program again, keeping its session as a script", () =>
      restartWith((p) => p.set("record", ""))
    );

  const chooser = document.createElement("input");
  chooser.type = "file";
  chooser.hidden = true;
  chooser.addEventListener("change", async () => {
    const file = chooser.files[0];
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    try {
      sessionStorage.setItem("sestica.replay." + program, text);
    } catch (error) {
      say("cannot take " + file.name + ": " + error.message);
      return;
    }
    restartWith((p) => p.set("replay", ""));
  });
  bar.appendChild(chooser);
  button("Replay a script\u2026", "Starts the program again on a script's keys and mouse", () => chooser.click());
  bar.appendChild(status);

  function update() {
    soundButton.textContent = sound ? "Stop and save sound (Ctrl+F6)" : "Record sound (Ctrl+F6)";
  }
})();
