// The page's captures, as the desktop's: the picture (Ctrl+F5 at 4:3 in the
// one capture size, Ctrl+Shift+F5 one to one), a recording of the speaker
// (Ctrl+F6, as a WAV file), the session kept as a script (?record) and a
// script replayed (?replay=FILE, or one chosen here); each saved as a
// download named NAME_NNN as the desktop names its captures: both pictures
// NAME_NNN.png, numbered in one row. The pictures
// and sounds are made by the backend (web_backend.cpp); this file turns
// them into files, and adds their buttons to the page's controls.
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

    // The recorded session so far, saved, and its link offered (share.js);
    // while the program runs it ends with a stop at this moment, so that
    // its replay ends here too.
    saveSession() {
      const blob = c.session();
      const name = numbered("script", ".script");
      download(blob, name);
      if (s.share) s.share.offer(blob, name);
    },
    // The recorded session so far, as saveSession saves it.
    session() {
      const parts = session.slice();
      if (s.status === null) parts.push(new TextEncoder().encode("at " + scriptTime() + " stop\n"));
      return new Blob(parts, { type: "text/plain" });
    },

    // ---- what the backend calls

    // A picture goes to `keepPicture` when one waits for it (api.js), else it is saved.
    keepPicture: null,
    picture(rgba, width, height, raw) {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
      const keep = c.keepPicture;
      c.keepPicture = null;
      if (keep) return keep(canvas);
      const name = numbered("png", ".png");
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
    // name the session of the page's link (share.js), else the one chosen
    // on this page.
    // An error says why there is none: `missing` when the server has no
    // such file, `unchosen` when none was chosen, `link` when the link's
    // session cannot be replayed, else the server could not be reached.
    async scriptBytes(name) {
      const why = (text, kind) => Object.assign(new Error(text), kind);
      if (name === "" && s.share && s.share.inLink()) return s.share.script();
      if (name === "") {
        const kept = sessionStorage.getItem("sestica.replay." + program);
        if (kept === null) throw why("no script was chosen on this page", { unchosen: true });
        return Uint8Array.from(kept, (ch) => ch.charCodeAt(0));
      }
      const response = await fetch(name);
      if (!response.ok) throw why((response.status + " " + response.statusText).trim(), { missing: true });
      return new Uint8Array(await response.arrayBuffer());
    },

    // The program has ended: a recorded session is saved, whole, and the
    // ended layer says where.
    ended() {
      if (recordingSession) {
        c.saveSession();
        recordNote.hidden = true;
        const note = document.getElementById("ended-note");
        note.textContent = "The session is saved as " + c.saved[c.saved.length - 1] + ".";
        note.hidden = false;
      }
      update();
    },
  });

  // ------------------------------------------------------------ buttons

  // The buttons are among the page's controls (controls.js, shown on a touch
  // screen, with ?controls or by the bar's Controls button): their Save
  // picture saves the picture at 4:3, and their Captures button opens a row
  // of the others under theirs, or closes it again; a closed row is no part
  // of the page, so the controls keep their room beside the picture. What
  // the buttons last did is said in the bar.
  const row = document.createElement("div");
  row.className = "tools";
  row.id = "capture-tools";
  const opener = s.controls.addButton("Captures", () => {
    if (row.isConnected) row.remove();
    else document.getElementById("control-tools").after(row);
    opener.setAttribute("aria-expanded", String(row.isConnected));
  }, "saving the picture one to one, recording the sound or the session, replaying a script");
  opener.id = "control-captures";
  opener.setAttribute("aria-expanded", "false");

  function button(label, title, action) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    b.title = title;
    // As every control: it never takes the focus from where typed keys go.
    b.tabIndex = -1;
    b.addEventListener("mousedown", (e) => e.preventDefault());
    b.addEventListener("click", () => action());
    row.appendChild(b);
    return b;
  }

  const status = document.createElement("span");
  status.className = "capture-status";
  status.hidden = true;
  document.getElementById("bar").appendChild(status);

  function say(text) {
    status.textContent = " \u00b7 " + text;
    status.hidden = false;
  }
  // For the other captures' files (video.js): the bar's word, a button
  // among these, a file saved under the next number of its kind.
  c.say = say;
  c.addButton = (label, title, action) => button(label, title, action);
  c.save = (blob, kind, suffix) => download(blob, numbered(kind, suffix));

  // Under ?record the bar says, for as long as it lasts, that the session
  // is being recorded.
  const recordNote = document.createElement("span");
  recordNote.id = "record-note";
  recordNote.textContent = " \u00b7 Recording this session: it is saved as a script when " + program + " ends.";
  recordNote.hidden = !recordingSession;
  document.getElementById("bar").appendChild(recordNote);

  // The page again, its address changed (a session recorded, a script replayed).
  function restartWith(change) {
    const p = new URLSearchParams(location.search);
    p.delete("record");
    p.delete("replay");
    change(p);
    location.search = p.toString().replace(/=(&|$)/g, "$1");
  }

  button("Picture 1:1", "the mode's own pixels, one to one (Ctrl+Shift+F5)", () => c.savePicture(true)).id =
    "control-save-raw";
  const soundButton = button("Record sound", "starts or ends a recording of the speaker, saved as WAV (Ctrl+F6)", () =>
    c.toggleSound()
  );
  soundButton.id = "control-record-sound";
  if (recordingSession)
    button("Save session", "the session so far as a script, to replay here or natively", () => c.saveSession()).id =
      "control-session";
  else
    button("Record session", "starts the program again, keeping its session as a script", () =>
      restartWith((p) => p.set("record", ""))
    ).id = "control-session";

  // The file chooser is never shown: the Replay button opens it.
  const chooser = document.createElement("input");
  chooser.type = "file";
  chooser.id = "replay-file";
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
  document.body.appendChild(chooser);
  button("Replay a script\u2026", "starts the program again on a script's keys and mouse", () => chooser.click()).id =
    "control-replay";

  function update() {
    soundButton.textContent = sound ? "Stop and save sound" : "Record sound";
  }
})();
