"""The page's captures, recordings and replays against the native build, in
headless Chromium: the saved picture is the native capture of the same
frame at 1280x960; a recording of the sound holds the notes at their pitch
and length; a session recorded on the page replays natively with the same
keys, tones and end, and replayed on the page gives the native replay's
trace, the speaker's entries among the other lines in the native order.
   capture_test.py SITE-FOLDER HOST-BIN-FOLDER"""

import dataclasses
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import browser
from page_support import MONDEL_KEYS, chord, poll

SITE = HOST_BIN = None
RATE = 48000
SOUND_UNIT = 1.5 * 2048 / 1193180  # one unit of a traced tone's length, in seconds


@dataclasses.dataclass
class OrderCase:
    name: str
    script: str        # after mondel's fifteen keys
    inside: list       # runs of lines the native trace holds, untimed: what falls inside a note

    def __str__(self):
        return self.name


# A note of mondel is a tone of 36 ms and a rest of 5 ms, the tone starting
# at the frame slot after its key (1.017 for a key at 1.005): what comes at
# 1.035 falls inside the tone, 18 ms from either end, on the page as natively.
# Keys typed while the note sounds wait in the BIOS's buffer of 15; the 16th
# and 17th beep. The script's stop ends the run there, and the note's rest
# never starts.
ORDER_CASES = [
    OrderCase("a full key buffer beeps inside a note", 'at 1.005 key a\nat 1.035 type "zzzzzzzzzzzzzzzzz"\n'
              "at 2.005 key Esc\n", [["tone 523 14", "beep", "beep", "rest 2"]]),
    OrderCase("the script's stop inside a note", "at 1.005 key a\nat 1.035 stop\n", [["tone 523 14", "stop"]]),
    OrderCase("beeps inside one note, the stop inside the next",
              'at 1.005 key a\nat 1.035 type "zzzzzzzzzzzzzzzzz"\nat 2.005 key k\nat 2.035 stop\n',
              [["tone 523 14", "beep", "beep", "rest 2"], ["tone 1047 14", "stop"]]),
]


def holds_in_a_row(lines, run):
    return any(lines[i:i + len(run)] == run for i in range(len(lines) - len(run) + 1))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def capture_numbers(paths, program):
    """The numbers of saved pictures, each named as the desktop names both of its pictures: NAME_NNN.png."""
    numbers = []
    for path in paths:
        m = re.fullmatch(re.escape(program) + r"_(\d{3})\.png", os.path.basename(path))
        assert m, "%s is not named %s_NNN.png" % (path, program)
        numbers.append(int(m.group(1)))
    return numbers


def untimed(lines):
    """Trace lines without their times."""
    return [line.split(" ", 1)[1] for line in lines]


def tone_lines(lines):
    return [line for line in untimed(lines) if line.startswith(("tone ", "rest "))]


def soundings(samples, gap=100):
    """Stretches [begin, end) of samples not all zero, with fewer than `gap` zeros in a row inside."""
    found, begin, last, zeros = [], None, 0, 0
    for i, v in enumerate(samples):
        if v:
            if begin is None:
                begin = i
            last, zeros = i, 0
        elif begin is not None:
            zeros += 1
            if zeros >= gap:
                found.append((begin, last + 1))
                begin = None
    if begin is not None:
        found.append((begin, last + 1))
    return found


def crossing_hz(samples, begin, end, edge=100):
    """The pitch of a stretch from its zero crossings, interpolated between samples, its ramps left out."""
    crossings = []
    for i in range(begin + edge + 1, end - edge):
        a, b = samples[i - 1], samples[i]
        if (a < 0) != (b < 0):
            crossings.append(i - 1 + a / (a - b))
    if len(crossings) < 2:
        return 0
    return (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / RATE)


def peak_hz(samples, begin, end, near):
    """The strongest pitch of a stretch within 40% of `near`, in whole Hz (Goertzel at each)."""
    part = samples[begin:end]
    best, best_power = 0, -1.0
    for hz in range(int(near / 1.4), int(near * 1.4) + 1):
        k = 2 * math.cos(2 * math.pi * hz / RATE)
        s1 = s2 = 0.0
        for x in part:
            s1, s2 = x + k * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - k * s1 * s2
        if power > best_power:
            best, best_power = hz, power
    return best


class CaptureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="sestica-captures-")
        # A copy of the site, so that a script can be put among its files.
        cls.folder = os.path.join(cls.work, "site")
        shutil.copytree(SITE, cls.folder)
        cls.site = browser.Site(cls.folder)
        cls.downloads = os.path.join(cls.work, "downloads")
        os.makedirs(cls.downloads)
        cls.browser = browser.Browser(watchdog_seconds=300, downloads=cls.downloads)
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.site.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.driver.get_log("browser")

    def tearDown(self):
        errors = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [], "console errors")

    # ------------------------------------------------------------ helpers

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, page):
        self.driver.get(self.site.url(page))
        self.assertTrue(poll(lambda: self.js("return !!window.sestica && sestica.frames > 0")), page + " showed no picture")

    def keys(self, text):
        ActionChains(self.driver).send_keys(text).perform()

    def saved(self, count, after=0):
        """The `count` files the page saved after its first `after`, once each is whole in the downloads folder."""
        names = poll(lambda: (lambda n: n[after:after + count] if len(n) >= after + count else None)(
            self.js("return sestica.captures.saved")), timeout=10)
        self.assertTrue(names, "the page did not save %d files" % count)
        paths = [os.path.join(self.downloads, n) for n in names]
        # Firefox makes the file empty at once and fills it from NAME.part.
        whole = lambda p: os.path.exists(p) and not os.path.exists(p + ".part") and os.path.getsize(p) > 0
        self.assertTrue(poll(lambda: all(whole(p) for p in paths), timeout=10), names)
        return paths

    def trace(self):
        return self.js("return sestica.trace")

    def native(self, program, script_path, name):
        """A native scripted run of `script_path`: (status, trace lines)."""
        trace = os.path.join(self.work, name + ".trace")
        run = subprocess.run([os.path.join(HOST_BIN, program)], cwd=self.work, capture_output=True, timeout=120,
                             env=dict(os.environ, SESTICA_SCRIPT=script_path, SESTICA_TRACE=trace))
        with open(trace) as f:
            return run.returncode, f.read().splitlines()

    def play_mondel(self, notes):
        """mondel's 15 keys given, then `notes` played a third of a second apart."""
        self.keys(MONDEL_KEYS)
        self.assertTrue(poll(lambda: any(l.endswith('"OKTAVA:"') for l in self.trace())), "the keys were not taken")
        # Firefox's sound starts a second or so after the first key.
        self.assertTrue(poll(lambda: self.js("return sestica.sounding()")), "the page does not sound")
        for note in notes:
            self.keys(note)
            time.sleep(0.33)

    # ------------------------------------------------------------ tests

    def test_the_saved_picture_is_the_native_capture_of_the_same_frame(self):
        for program, raw_size in (("quimbo", (640, 350)), ("mondel", (640, 480))):
            with self.subTest(program=program):
                self.open(program + ".html")
                time.sleep(0.5)
                # Both from the frame shown now: the page draws nothing in between.
                self.js("sestica.captures.savePicture(false); sestica.captures.savePicture(true);")
                # Each is saved once made, the smaller one first at times;
                # both are numbered in one row.
                saved = self.saved(2)
                self.assertEqual(sorted(capture_numbers(saved, program)),
                                 [min(capture_numbers(saved, program)) + i for i in range(2)])
                raw, picture = sorted(saved, key=lambda p: png_size(p) == (1280, 960))
                self.assertEqual(png_size(picture), (1280, 960))
                self.assertEqual(png_size(raw), raw_size)
                native = os.path.join(self.work, program + "-native.png")
                subprocess.run([os.path.join(HOST_BIN, "sestica-picture"), "capture", raw, native], check=True)
                same = subprocess.run([os.path.join(HOST_BIN, "sestica-picture"), "same", native, picture],
                                      capture_output=True, text=True)
                self.assertEqual(same.returncode, 0, same.stderr)

    def test_the_keys_save_the_picture_at_four_thirds_and_one_to_one(self):
        self.open("tarvel.html")
        chord(self.driver, Keys.CONTROL, Keys.F5)
        (picture,) = self.saved(1)
        chord(self.driver, Keys.CONTROL, Keys.SHIFT, Keys.F5)
        (raw,) = self.saved(1, after=1)
        # Named as the desktop names it, beside the 4:3 one: the next NAME_NNN.png.
        self.assertEqual(capture_numbers([raw], "tarvel"), [capture_numbers([picture], "tarvel")[0] + 1])
        self.assertEqual(png_size(picture), (1280, 960))
        self.assertEqual(png_size(raw), (640, 350))
        self.assertIsNone(self.js("return sestica.status"), "a page key reached tarvel")

    def click(self, element):
        """A click of the mouse on `element`, the pointer going straight there."""
        x, y = self.js("const r = arguments[0].getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]",
                       element)
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                                     "clickCount": 1})

    def test_the_buttons_save_and_are_not_the_programs(self):
        # tarvel ends on any move or click of its own. The buttons are among
        # the page's controls, which the bar's Controls button shows, those
        # but Save picture behind their Captures button.
        self.open("tarvel.html")
        time.sleep(0.5)
        self.click(self.driver.find_element(By.ID, "show-controls"))
        # The click lets the page sound, and the bar's note on sound goes
        # a moment later, moving the controls: they are pressed after it.
        self.assertTrue(poll(lambda: self.js("return sestica.sounding() && "
                                             "document.getElementById('sound-note').hidden")), "no sound")
        self.click(self.driver.find_element(By.ID, "control-captures"))
        buttons = {b.get_attribute("id"): b for b in self.driver.find_elements(By.CSS_SELECTOR, "#controls button")}
        self.assertTrue(all(buttons[b].is_displayed() for b in ("control-save", "control-save-raw",
                                                                 "control-record-sound", "control-session",
                                                                 "control-replay")), "the controls did not show")
        self.click(buttons["control-save"])
        (picture,) = self.saved(1)
        self.assertEqual(png_size(picture), (1280, 960))
        self.click(buttons["control-save-raw"])
        (raw,) = self.saved(1, after=1)
        self.assertEqual(png_size(raw), (640, 350))
        time.sleep(0.5)
        self.assertIsNone(self.js("return sestica.status"), "the click reached tarvel")

    def test_a_sound_recording_holds_the_notes_at_their_pitch_and_length(self):
        self.open("mondel.html?trace")
        self.assertNotIn("Recording this session", self.bar())
        self.play_mondel([])
        before = len(self.trace())
        chord(self.driver, Keys.CONTROL, Keys.F6)
        time.sleep(0.3)
        for note in "asdk":
            self.keys(note)
            time.sleep(0.3)
        chord(self.driver, Keys.CONTROL, Keys.F6)
        (path,) = self.saved(1)
        self.assertTrue(path.endswith(".wav"))
        traced = [l.split() for l in untimed(self.trace()[before:]) if l.startswith("tone ")]
        self.assertEqual([int(t[1]) for t in traced], [523, 587, 659, 1047])
        with wave.open(path) as w:
            self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth()), (RATE, 1, 2))
            samples = struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))
        heard = soundings(samples)
        self.assertEqual(len(heard), len(traced), "one stretch of sound for each tone, nothing else")
        for (begin, end), (_, hz, units) in zip(heard, traced):
            with self.subTest(hz=hz):
                self.assertAlmostEqual((end - begin) / RATE, int(units) * SOUND_UNIT, delta=0.0005)
                self.assertAlmostEqual(crossing_hz(samples, begin, end), int(hz), delta=max(0.5, int(hz) * 5e-4))
        # A third of a second between the keys, as they were played.
        starts = [b / RATE for b, _ in heard]
        for a, b in zip(starts, starts[1:]):
            self.assertAlmostEqual(b - a, 0.3, delta=0.1)

    def served(self, path):
        """A saved file put among the site's files, and its address there."""
        name = os.path.basename(path)
        shutil.copy(path, os.path.join(self.folder, name))
        return self.site.url(name)

    def video_frames(self, url):
        """The pictures of the video at `url` as the browser decodes them, played through: its size, and for each
        picture its time and its mean grey in each of 64x48 cells."""
        return self.driver.execute_async_script("""
            const [url, done] = arguments;
            const v = document.createElement("video");
            v.muted = true;
            v.src = url;
            const g = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
            const frames = [];
            const each = (now, meta) => {
              g.canvas.width = 64; g.canvas.height = 48;
              g.drawImage(v, 0, 0, 64, 48);
              const d = g.getImageData(0, 0, 64, 48).data, cells = [];
              for (let i = 0; i < d.length; i += 4) cells.push((d[i] + d[i + 1] + d[i + 2]) / 3);
              frames.push({ t: meta.mediaTime, cells });
              v.requestVideoFrameCallback(each);
            };
            v.requestVideoFrameCallback(each);
            v.onended = () => done({ width: v.videoWidth, height: v.videoHeight, frames });
            v.onerror = () => done({ error: String(v.error && v.error.message) });
            v.play().catch((e) => done({ error: String(e) }));
        """, url)

    def video_sound(self, url):
        """The sound of the video at `url`, decoded by the browser: (rate, samples as 16-bit values)."""
        got = self.driver.execute_async_script("""
            const [url, done] = arguments;
            fetch(url).then((r) => r.arrayBuffer())
              .then((b) => new OfflineAudioContext(1, 48000, 48000).decodeAudioData(b))
              .then((a) => done({ rate: a.sampleRate, samples: Array.from(a.getChannelData(0), (x) =>
                  Math.abs(x) < 0.003 ? 0 : Math.round(Math.max(-1, Math.min(1, x)) * 32767)) }))
              .catch((e) => done({ error: String(e) }));
        """, url)
        self.assertNotIn("error", got, got.get("error"))
        return got["rate"], got["samples"]

    def test_a_video_holds_the_clock_moving_at_the_capture_size(self):
        self.open("tarvel.html")
        chord(self.driver, Keys.CONTROL, Keys.SHIFT, Keys.F6)
        self.assertTrue(poll(lambda: self.js("return sestica.video.recording()")), "no video started")
        time.sleep(2.5)
        chord(self.driver, Keys.CONTROL, Keys.SHIFT, Keys.F6)
        (path,) = self.saved(1)
        self.assertRegex(os.path.basename(path), r"^tarvel_\d{3}\.webm$")
        with open(path, "rb") as f:
            head = f.read(4096)
        self.assertEqual(head[:4], b"\x1a\x45\xdf\xa3", "an EBML file")
        self.assertIn(b"webm", head)
        self.assertTrue(b"V_VP9" in head or b"V_VP8" in head, "its picture is VP9 or VP8")
        got = self.video_frames(self.served(path))
        self.assertNotIn("error", got, got.get("error"))
        self.assertEqual((got["width"], got["height"]), (1280, 960), "the captures' size")
        frames = got["frames"]
        self.assertGreater(len(frames), 10)
        self.assertAlmostEqual(frames[-1]["t"], 2.5, delta=0.6, msg="as long as it was recorded")
        # The dial's cells keep their place; the hands move: a second apart,
        # some cell differs, and most do not.
        first = frames[0]
        later = next(f for f in frames if f["t"] >= first["t"] + 1.2)
        moved = [abs(a - b) for a, b in zip(first["cells"], later["cells"])]
        self.assertGreater(max(moved), 6, "the clock did not move")
        self.assertGreater(sum(1 for m in moved if m < 1), len(moved) // 2, "the picture is not the clock's")

    def test_a_video_holds_the_notes_played_at_their_pitch(self):
        self.open("mondel.html?trace")
        self.play_mondel([])
        before = len(self.trace())
        chord(self.driver, Keys.CONTROL, Keys.SHIFT, Keys.F6)
        self.assertTrue(poll(lambda: self.js("return sestica.video.recording()")), "no video started")
        time.sleep(0.3)
        for note in "asdk":
            self.keys(note)
            time.sleep(0.35)
        chord(self.driver, Keys.CONTROL, Keys.SHIFT, Keys.F6)
        (path,) = self.saved(1)
        self.assertTrue(path.endswith(".webm"))
        traced = [l.split() for l in untimed(self.trace()[before:]) if l.startswith("tone ")]
        self.assertEqual([int(t[1]) for t in traced], [523, 587, 659, 1047])
        rate, samples = self.video_sound(self.served(path))
        self.assertEqual(rate, RATE)
        heard = soundings(samples, gap=400)
        self.assertEqual(len(heard), len(traced), "one stretch of sound for each tone, nothing else")
        for (begin, end), (_, hz, _) in zip(heard, traced):
            with self.subTest(hz=hz):
                self.assertAlmostEqual(peak_hz(samples, begin, end, int(hz)), int(hz), delta=max(3, int(hz) * 0.01))
        starts = [b / RATE for b, _ in heard]
        for a, b in zip(starts, starts[1:]):
            self.assertAlmostEqual(b - a, 0.35, delta=0.1)

    def test_a_session_recorded_on_the_page_replays_natively_and_on_the_page(self):
        self.open("mondel.html?record&trace")
        self.play_mondel(["a", "s", "d", "u", "k"])
        self.keys(Keys.ESCAPE)
        self.assertTrue(poll(lambda: self.js("return sestica.status") == 0))
        page_trace = self.trace()
        (script,) = self.saved(1)
        self.assertTrue(script.endswith(".script"), script)
        with open(script) as f:
            text = f.read()
        self.assertTrue(text.startswith("clock "), text)

        status, native_trace = self.native("mondel", script, "recorded")
        self.assertEqual(status, 0)
        self.assertEqual(tone_lines(native_trace), tone_lines(page_trace))
        keys = lambda lines: [l for l in untimed(lines) if l.startswith(("key ", "exit "))]
        self.assertEqual(keys(native_trace), keys(page_trace))
        self.assertEqual(untimed(native_trace)[-1], "exit 0")

        # The same script replayed on the page, as a file of the site and
        # as one chosen on the page: the native replay's trace.
        shutil.copyfile(script, os.path.join(self.folder, "session.script"))
        self.open("mondel.html?trace&replay=session.script")
        self.assertTrue(poll(lambda: self.js("return sestica.status") is not None, timeout=20))
        self.assertEqual(self.js("return sestica.status"), 0)
        self.assertEqual(untimed(self.trace()), untimed(native_trace))

        self.open("mondel.html?trace")
        chooser = self.driver.find_element(By.CSS_SELECTOR, "input[type=file]")
        chooser.send_keys(script)
        self.assertTrue(poll(lambda: "replay" in self.driver.current_url and
                             self.js("return window.sestica ? sestica.status : null") is not None, timeout=20))
        self.assertEqual(self.js("return sestica.status"), 0)
        self.assertEqual(untimed(self.trace()), untimed(native_trace))

    def test_a_replay_traces_the_beeps_and_stop_inside_a_note_in_the_native_order(self):
        for case in ORDER_CASES:
            with self.subTest(case=str(case)):
                name = "order-%d.script" % ORDER_CASES.index(case)
                script = os.path.join(self.folder, name)
                with open(script, "w") as f:
                    f.write('at 0.2 type "%s"\n' % MONDEL_KEYS + case.script)
                status, native_trace = self.native("mondel", script, name)
                self.assertEqual(status, 0)
                for run in case.inside:
                    self.assertTrue(holds_in_a_row(untimed(native_trace), run),
                                    "natively %s is not inside the note: the case proves nothing" % run[1:-1])
                self.open("mondel.html?trace&replay=" + name)
                self.assertTrue(poll(lambda: self.js("return sestica.status") is not None, timeout=20))
                self.assertEqual(self.js("return sestica.status"), status)
                self.assertEqual(untimed(self.trace()), untimed(native_trace))

    def bar(self):
        return self.js("return document.getElementById('bar').innerText")

    def test_a_session_saved_while_it_runs_ends_there_natively(self):
        self.open("mondel.html?record&trace")
        # The page says that it records the session, for as long as it does.
        self.assertIn("Recording this session", self.bar())
        self.play_mondel(["a", "h"])
        self.js("sestica.captures.saveSession()")
        (script,) = self.saved(1)
        status, native_trace = self.native("mondel", script, "saved-midway")
        self.assertEqual(status, 0)
        self.assertEqual(untimed(native_trace)[-1], "stop")
        self.assertEqual(tone_lines(native_trace), tone_lines(self.trace()))
        self.assertIsNone(self.js("return sestica.status"), "saving the session ended it")
        # Played on and ended, the whole session is saved again.
        self.keys("d")
        time.sleep(0.3)
        self.keys(Keys.ESCAPE)
        (whole,) = self.saved(1, after=1)
        self.assertNotIn("Recording this session", self.bar())
        self.assertEqual(self.js("return document.getElementById('ended-note').textContent"),
                         "The session is saved as %s." % os.path.basename(whole))
        status, native_trace = self.native("mondel", whole, "saved-at-the-end")
        self.assertEqual(status, 0)
        self.assertEqual(untimed(native_trace)[-1], "exit 0")
        self.assertEqual(tone_lines(native_trace), tone_lines(self.trace()))

    def test_a_script_that_cannot_be_read_is_named_and_the_program_does_not_start(self):
        # (the script: a file of the site's, one chosen on the page, or none;
        #  the line on the console; the page's sentence, as a pattern)
        scripts = {"bad.script": "at 1 key NoSuchKey\n", "typo.script": "at 0.5 key a\nat 1 kee a\n"}
        for name, text in scripts.items():
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)
        cases = (
            ("replay=bad.script", 'mondel: cannot replay the script "bad.script": script line 1: no key "NoSuchKey"',
             r'mondel did not start: line 1 of the script "bad\.script" is wrong: no key "NoSuchKey"\.'),
            ("replay=typo.script", 'mondel: cannot replay the script "typo.script": script line 2: unknown event "kee"',
             r'mondel did not start: line 2 of the script "typo\.script" is wrong: unknown event "kee"\.'),
            ("replay=nosuch.script", 'mondel: cannot read the script "nosuch.script": 404',
             r'mondel did not start: the script "nosuch\.script" is not on this site \(404 [^)]+\)\.'),
            ("replay", "mondel: cannot read the script chosen on the page: no script was chosen on this page",
             r"mondel did not start: no script was chosen on this page\."),
            ("chosen typo.script", 'mondel: cannot replay the script chosen on the page: script line 2: unknown event',
             r'mondel did not start: line 2 of the script chosen on the page is wrong: unknown event "kee"\.'),
        )
        for query, said, sentence in cases:
            with self.subTest(query=query):
                self.js("sessionStorage.clear()")
                if query.startswith("chosen "):
                    self.open("mondel.html")
                    self.driver.find_element(By.CSS_SELECTOR, "input[type=file]").send_keys(
                        os.path.join(self.folder, query.split()[1]))
                    self.assertTrue(poll(lambda: "replay" in self.driver.current_url))
                else:
                    self.driver.get(self.site.url("mondel.html?" + query))
                self.assertTrue(poll(lambda: self.js("return !!window.sestica && sestica.status") == 2))
                logs = [e["message"].replace('\\"', '"') for e in self.driver.get_log("browser")]
                self.assertTrue(any(said in m for m in logs), (said, logs))
                self.assertEqual(self.js("return sestica.frames"), 0)
                # On the page: the one sentence, where "has ended" stood.
                shown = self.js("const e = document.getElementById('ended'), t = document.getElementById('ended-text');"
                                "return e.hidden || !t ? null : t.textContent")
                self.assertIsNotNone(shown, "the page does not say it")
                self.assertRegex(shown, "^" + sentence + "$")
                # Started again, it runs without the script.
                self.click(self.driver.find_element(By.ID, "restart"))
                self.assertTrue(poll(lambda: "replay" not in self.driver.current_url and
                                     self.js("return !!window.sestica && sestica.frames > 0")), "it did not start again")
                self.assertIsNone(self.js("return sestica.status"))


if __name__ == "__main__":
    SITE = os.path.abspath(sys.argv.pop(1))
    HOST_BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
