// The page's video, as the desktop's (Ctrl+Shift+F6, or the Record video
// button among the captures): the picture at 4:3 in the captures' size and
// the speaker's sound, recorded by the browser's own MediaRecorder into a
// WebM saved as NAME_NNN.webm. The picture is each frame the backend
// presents (sestica.present), enlarged without smoothing into a canvas of
// the capture size, drawn once an animation frame when it changed; the
// sound is the speaker's voice at its default level, as the recordings keep
// it, the volume and the sound switch aside. A pause holds the video; the
// program's end ends it and saves it. A browser whose sound is still
// starting (Firefox takes a second or two after the first key) would record
// nothing until it runs: the recording then starts with the sound, or
// without it when it does not come within two seconds.
"use strict";
(function () {
  const s = window.sestica;
  const c = s.captures;
  if (!c) return;
  // The captures' size (kit/capture.h).
  const width = 1280, height = 960;
  // Enough for a clock's thin lines to stay sharp at the capture size.
  const videoBits = 12000000, audioBits = 128000;
  // How long a recording waits for the sound to start.
  const soundWait = 2000;

  let take = null; // the video being recorded

  // The kinds this browser records, best first: VP9, else VP8, with Opus.
  function recordedType() {
    if (!window.MediaRecorder || !HTMLCanvasElement.prototype.captureStream) return null;
    for (const t of ["video/webm;codecs=vp9,opus", "video/webm;codecs=vp8,opus", "video/webm"])
      if (MediaRecorder.isTypeSupported(t)) return t;
    return null;
  }

  // The frame as presented, the page's own (sestica.lastFrame), put into a
  // canvas of its size when the recording's picture is drawn.
  const frame = document.createElement("canvas");
  const frame2d = frame.getContext("2d", { alpha: false });
  let changed = false;

  const present = s.present;
  s.present = (...args) => {
    present(...args);
    changed = true;
  };

  function paint(g) {
    const f = s.lastFrame();
    if (!f) {
      g.fillStyle = "#000";
      g.fillRect(0, 0, width, height);
      return;
    }
    if (frame.width !== f.w || frame.height !== f.h) {
      frame.width = f.w;
      frame.height = f.h;
    }
    frame2d.putImageData(new ImageData(f.rgba, f.w, f.h), 0, 0);
    g.imageSmoothingEnabled = false;
    g.drawImage(frame, 0, 0, f.w, f.h, 0, 0, width, height);
  }

  function start() {
    const type = recordedType();
    if (!type) {
      c.say("this browser records no video");
      return;
    }
    const picture = document.createElement("canvas");
    picture.width = width;
    picture.height = height;
    const g = picture.getContext("2d", { alpha: false });
    // The picture the program shows now.
    paint(g);
    const stream = picture.captureStream(60);
    if (s.unlockSound) s.unlockSound();
    const context = s.analyser && s.analyser.context;
    const t = (take = { recorder: null, sound: null, tapped: false, paused: false, frame: 0 });
    // The recorder, with the speaker's voice beside the picture when the
    // page sounds.
    const begin = () => {
      if (context && context.state === "running" && context.createMediaStreamDestination) {
        t.sound = context.createMediaStreamDestination();
        for (const track of t.sound.stream.getAudioTracks()) stream.addTrack(track);
      }
      const recorder = new MediaRecorder(stream, { mimeType: type, videoBitsPerSecond: videoBits,
                                                   audioBitsPerSecond: audioBits });
      const chunks = [];
      recorder.ondataavailable = (e) => {
        if (e.data && e.data.size) chunks.push(e.data);
      };
      recorder.onstop = () => {
        if (t.sound) sesticaSpeaker.untap(t.sound);
        c.save(new Blob(chunks, { type: "video/webm" }), "video", ".webm");
      };
      recorder.start(1000);
      t.recorder = recorder;
      c.say("recording video (Ctrl+Shift+F6 ends it)");
    };
    const started = performance.now();
    const loop = () => {
      if (take !== t) return;
      if (!t.recorder) {
        if (s.status === null && context && context.state !== "running" && performance.now() - started < soundWait) {
          t.frame = requestAnimationFrame(loop);
          return;
        }
        begin();
      }
      const recorder = t.recorder;
      if (s.status !== null) {
        stop();
        return;
      }
      if (t.sound && !t.tapped) t.tapped = sesticaSpeaker.tap(t.sound);
      if (s.paused !== t.paused) {
        t.paused = s.paused;
        if (t.paused) recorder.pause();
        else recorder.resume();
      }
      if (changed) {
        changed = false;
        paint(g);
      }
      t.frame = requestAnimationFrame(loop);
    };
    if (context && context.state !== "running") c.say("video: waiting for the sound to start");
    loop();
  }

  function stop() {
    const t = take;
    take = null;
    cancelAnimationFrame(t.frame);
    if (!t.recorder) c.say("no video: it was ended before it started");
    else if (t.recorder.state !== "inactive") t.recorder.stop();
  }

  s.video = {
    toggle() {
      if (take) stop();
      else start();
    },
    // Whether a video is being recorded (not only waiting for the sound).
    recording: () => !!(take && take.recorder),
  };

  const b = c.addButton("Record video", "starts or ends a video of the picture and the sound, saved as WebM (Ctrl+Shift+F6)",
    () => s.video.toggle());
  b.id = "control-record-video";
})();
