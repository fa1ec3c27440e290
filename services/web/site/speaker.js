// The page's side of the speaker's one voice: the backend hands over
// samples from a frame of the audio clock on, in place of all it handed over
// from there on, and they wait in a timeline (speaker-worklet.js) that plays
// them, so no two sounds ever add up. The timeline runs in an audio worklet
// where the page may run one (a secure context), else on the page's own
// turns from a ScriptProcessorNode.
"use strict";
window.sesticaSpeaker = (function () {
  let put = null;      // hands samples to the timeline, once it is ready
  let voice = null;    // the node that sounds the timeline
  let filled = null;   // without a worklet: the first frame not yet taken, in seconds

  async function start(audio, destination) {
    if (audio.audioWorklet && window.AudioWorkletNode) {
      await audio.audioWorklet.addModule("speaker-worklet.js");
      const node = new AudioWorkletNode(audio, "sestica-speaker", { numberOfInputs: 0, outputChannelCount: [1] });
      node.connect(destination);
      voice = node;
      put = (samples, start) => node.port.postMessage({ start, samples }, [samples.buffer]);
      return;
    }
    await new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = "speaker-worklet.js";
      script.onload = resolve;
      script.onerror = () => reject(new Error("speaker-worklet.js did not load"));
      document.head.appendChild(script);
    });
    // Its buffers follow each other without a gap, whatever their times
    // say, and are taken a buffer ahead of the audio clock: the frames
    // taken are the clock the backend places tones by.
    const timeline = new window.SpeakerTimeline();
    const node = audio.createScriptProcessor(1024, 0, 1);
    let frame = null;
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      if (frame === null) frame = Math.round(e.playbackTime * audio.sampleRate);
      timeline.fill(frame, out);
      frame += out.length;
      filled = frame / audio.sampleRate;
    };
    node.connect(destination);
    voice = node;
    put = (samples, start) => timeline.put(start, samples);
  }

  return {
    // Makes the timeline and connects it to `destination`.
    start,
    ready: () => put !== null,
    // The audio clock tones are placed by, in seconds.
    time: (audio) => (filled !== null ? Math.max(filled, audio.currentTime) : audio.currentTime),
    // The voice also into `destination` (a video's sound), at the level
    // the samples have; false while there is no voice yet.
    tap: (destination) => {
      if (!voice) return false;
      voice.connect(destination);
      return true;
    },
    untap: (destination) => {
      if (voice) voice.disconnect(destination);
    },
    // `samples` (a Float32Array, handed over) from frame `start` on.
    put: (samples, start) => {
      if (put) put(samples, start);
    },
  };
})();
