// The speaker's samples on the audio clock: the page hands over samples from
// a frame on, in place of everything it handed over from that frame on, so
// every frame has one value, never a sum. An audio worklet (a secure
// context) plays them on the audio thread; without one the page loads this
// file as a script and plays the same timeline from a ScriptProcessorNode.
"use strict";

class SpeakerTimeline {
  constructor() {
    this.segments = []; // {start, data}, by start, none overlapping
  }

  // `samples` (a Float32Array) from frame `start` on, in place of all after it.
  put(start, samples) {
    const kept = [];
    for (const s of this.segments) {
      if (s.start >= start) continue;
      kept.push(s.start + s.data.length > start ? { start: s.start, data: s.data.subarray(0, start - s.start) } : s);
    }
    if (samples.length) kept.push({ start, data: samples });
    this.segments = kept;
  }

  // Frames [frame, frame + out.length) into `out`; silence where nothing was put.
  fill(frame, out) {
    out.fill(0);
    const end = frame + out.length;
    while (this.segments.length && this.segments[0].start + this.segments[0].data.length <= frame)
      this.segments.shift();
    for (const s of this.segments) {
      if (s.start >= end) break;
      const from = Math.max(frame, s.start), to = Math.min(end, s.start + s.data.length);
      out.set(s.data.subarray(from - s.start, to - s.start), from - frame);
    }
  }
}

if (typeof registerProcessor === "function") {
  registerProcessor(
    "sestica-speaker",
    class extends AudioWorkletProcessor {
      constructor() {
        super();
        this.timeline = new SpeakerTimeline();
        this.port.onmessage = (e) => this.timeline.put(e.data.start, e.data.samples);
      }

      process(inputs, outputs) {
        for (const channel of outputs[0]) this.timeline.fill(currentFrame, channel);
        return true;
      }
    }
  );
} else {
  self.SpeakerTimeline = SpeakerTimeline;
}
