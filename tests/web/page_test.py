"""The six pages in headless Chromium with a mouse and keys: each loads,
shows its picture at 4:3, as large as the page allows and sharp, ends as its
program does, sounds as the desktop does, says each failure in a sentence,
and logs no error; the on-screen controls, on request, take no key from the
program. touch_test.py has the phone.
   page_test.py SITE-FOLDER"""

import dataclasses
import json
import math
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import browser
import page_support
from page_support import MONDEL_KEYS, poll


@dataclasses.dataclass
class PictureCase:
    program: str
    width: int
    height: int
    keys: str    # typed before the picture is compared
    check: str   # "same": the native picture pixel for pixel; "colours": its colours; "one colour"

    def __str__(self):
        return "%s (%s)" % (self.program, self.check)


PICTURES = [
    PictureCase("tarvel", 640, 350, "", "colours"),
    PictureCase("quimbo", 640, 350, "", "colours"),
    PictureCase("mondel", 640, 480, MONDEL_KEYS, "same"),
    PictureCase("lufrin", 640, 480, "", "colours"),
    PictureCase("serpak", 640, 480, "", "one colour"),
    PictureCase("gindle", 640, 480, "", "one colour"),
]


@dataclasses.dataclass
class EndCase:
    name: str
    program: str
    actions: list   # ("key", text), ("chord", modifier, key), ("move",), ("click",), ("wait", s),
                    # ("palette", n): until n palette writes
    ends: bool

    def __str__(self):
        return self.name


END_CASES = [
    EndCase("tarvel ends on a key", "tarvel", [("key", "a")], True),
    EndCase("tarvel ends on a mouse move", "tarvel", [("wait", 0.5), ("move",)], True),
    EndCase("tarvel ends on a click", "tarvel", [("wait", 0.5), ("click",)], True),
    EndCase("tarvel ends on a tap", "tarvel", [("wait", 0.5), ("tap",)], True),
    EndCase("tarvel ends on Ctrl+C", "tarvel", [("chord", Keys.CONTROL, "c")], True),
    EndCase("tarvel: the page's own keys never reach it", "tarvel",
            [("chord", Keys.CONTROL, Keys.F5), ("chord", Keys.ALT, Keys.ENTER), ("chord", Keys.ALT, Keys.ENTER)], False),
    EndCase("quimbo ignores keys and the mouse", "quimbo",
            [("key", "a"), ("key", Keys.ENTER), ("key", Keys.UP), ("wait", 0.5), ("move",), ("click",)], False),
    EndCase("quimbo ends on Esc", "quimbo", [("key", "a"), ("key", Keys.ESCAPE)], True),
    EndCase("lufrin throws again on a key", "lufrin", [("key", "x"), ("key", " ")], False),
    # A key typed ahead of a throw is dropped by the throw: Esc waits for it.
    EndCase("lufrin ends on Esc", "lufrin", [("key", "x"), ("wait", 0.5), ("key", Keys.ESCAPE)], True),
    EndCase("mondel ends on Esc once its keys are given", "mondel", [("key", MONDEL_KEYS), ("key", Keys.ESCAPE)], True),
    EndCase("serpak ends on a key after the first segment", "serpak", [("palette", 70), ("key", "a")], True),
    EndCase("serpak ends on a mouse move after the first segment", "serpak", [("palette", 70), ("move",)], True),
    EndCase("gindle ends on a key", "gindle", [("wait", 0.3), ("key", "a")], True),
]


class PageTest(page_support.PageCase):
    # ------------------------------------------------------------ helpers

    def act(self, action):
        what = action[0]
        chain = ActionChains(self.driver)
        if what == "key":
            chain.send_keys(action[1]).perform()
        elif what == "chord":
            chain.key_down(action[1]).send_keys(action[2]).key_up(action[1]).perform()
        elif what == "move":
            chain.move_to_element_with_offset(self.picture, 10, 10).move_to_element_with_offset(
                self.picture, 40, 30).perform()
        elif what == "click":
            chain.move_to_element(self.picture).click().perform()
        elif what == "tap":
            finger = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
            finger.pointer_action.move_to(self.picture).pointer_down().pointer_up()
            finger.perform()
        elif what == "wait":
            time.sleep(action[1])
        elif what == "palette":
            self.assertTrue(poll(lambda: len(self.trace("palette")) >= action[1], timeout=20))

    def pixels(self):
        """The canvas's colours: [distinct RGB triples], and whether it equals a given PNG."""
        return self.js("""
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const seen = new Set();
            for (let i = 0; i < d.length; i += 4) seen.add(d[i] << 16 | d[i + 1] << 8 | d[i + 2]);
            return [...seen].sort((a, b) => a - b);""")

    def native_picture(self, program):
        """The native build's picture of `program` (the index's): size, distinct colours, and whether the
        canvas holds the same pixels."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const img = new Image();
            img.onload = () => {
                const o = document.createElement('canvas');
                o.width = img.width; o.height = img.height;
                const g = o.getContext('2d');
                g.drawImage(img, 0, 0);
                const n = g.getImageData(0, 0, o.width, o.height).data;
                const c = document.getElementById('screen');
                const s = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                const seen = new Set();
                for (let i = 0; i < n.length; i += 4) seen.add(n[i] << 16 | n[i + 1] << 8 | n[i + 2]);
                let same = n.length === s.length;
                for (let i = 0; same && i < n.length; ++i) same = n[i] === s[i];
                done([o.width, o.height, [...seen].sort((a, b) => a - b), same]);
            };
            img.onerror = () => done(null);
            img.src = arguments[0] + '.png';""", program)

    # ------------------------------------------------------------ tests

    def test_each_page_starts_and_shows_its_picture(self):
        for case in PICTURES:
            with self.subTest(case=str(case)):
                self.open(case.program, "")
                self.assertIsNone(self.status())
                size = self.js("return [canvas.width, canvas.height, getComputedStyle(canvas).visibility]")
                self.assertEqual(size, [case.width, case.height, "visible"])
                if case.keys:
                    ActionChains(self.driver).send_keys(case.keys).perform()
                    time.sleep(0.5)
                native = self.native_picture(case.program)
                self.assertIsNotNone(native, "no native picture")
                self.assertEqual(native[:2], [case.width, case.height])
                colours = self.pixels()
                if case.check == "same":
                    self.assertTrue(native[3], "the canvas differs from the native picture")
                elif case.check == "colours":
                    self.assertEqual(colours, native[2])
                else:
                    self.assertEqual(len(colours), 1)

    def test_the_picture_is_the_largest_four_thirds_that_fits_and_sharp(self):
        # Desktop windows at one and two device pixels a CSS pixel; tarvel's
        # 640x350 stretches its rows to 4:3, lufrin's 640x480 keeps them.
        for width, height in ((1920, 1080), (1400, 1100), (3840, 2160)):
            for ratio in (1, 2):
                for program in ("tarvel", "lufrin"):
                    with self.subTest(window=(width, height), ratio=ratio, program=program):
                        self.device(width, height, ratio)
                        self.open(program, "")
                        stage = self.js("return sestica.stageSize()")
                        p = self.js("return sestica.placement")
                        view = self.rect("view")
                        # The view covers the stage one canvas pixel a device pixel.
                        self.assertEqual([p["stageW"], p["stageH"]], stage)
                        self.assertEqual([round(view[2] * ratio), round(view[3] * ratio)], stage)
                        self.assertEqual(self.js("return [document.getElementById('view').width, "
                                                 "document.getElementById('view').height]"), stage)
                        # The largest 4:3 in the stage, centred.
                        w = min(stage[0], round(stage[1] * 4 / 3))
                        self.assertLessEqual(abs(p["w"] - w), 1)
                        self.assertLessEqual(abs(p["h"] * 4 - p["w"] * 3), 4)
                        self.assertLessEqual(abs(2 * p["x"] + p["w"] - stage[0]), 1)
                        self.assertLessEqual(abs(2 * p["y"] + p["h"] - stage[1]), 1)
                        # The stage leaves the window only what the bar needs.
                        bar = self.rect("panel")
                        beside = self.js("return document.body.classList.contains('beside')")
                        if beside:
                            self.assertEqual(p["h"], height * ratio)
                        else:
                            self.assertGreaterEqual(stage[1] / ratio + bar[3], height - 1)
                        if program == "tarvel":
                            # 640x350 at 4:3 is never whole multiples both ways.
                            self.assertFalse(p["direct"])
                        if program == "lufrin":
                            self.assert_sharp()
        # Twice 640x480 fits 1280x1024 with the bar: drawn directly.
        self.device(1280, 1024, 1)
        self.open("lufrin", "")
        self.assertEqual(self.picture_rect()[2:], [1280, 960])
        self.assertTrue(self.js("return sestica.placement.direct"))
        self.assert_sharp()

    def test_the_picture_follows_the_window_and_a_resize_settles_the_pointer(self):
        self.device(900, 700, 1)
        self.open("tarvel")
        time.sleep(0.4)
        before = self.picture_rect()
        # A motion in the same turn as the resize, as a browser gives one when
        # the page moves under a resting pointer: no move of the mouse.
        self.js("""
            addEventListener('resize', () => {
                const at = {clientX: 200, clientY: 200, screenX: 211, screenY: 211, bubbles: true};
                document.getElementById('view').dispatchEvent(new PointerEvent('pointermove', at));
            }, {once: true});""")
        self.device(1300, 800, 1)
        self.assertTrue(poll(lambda: self.picture_rect() != before), "the picture kept its place")
        width, height = self.picture_rect()[2:]
        self.assertEqual(height, 800)
        self.assertLessEqual(abs(width - 800 * 4 / 3), 1)
        time.sleep(0.5)
        self.assertIsNone(self.status(), "the motion of the resize was a move")
        self.act(("move",))
        self.assertTrue(poll(lambda: self.status() == 0, timeout=5), "a move did not end tarvel")

    def test_how_each_program_ends(self):
        for case in END_CASES:
            with self.subTest(case=str(case)):
                self.open(case.program)
                for action in case.actions:
                    self.act(action)
                if case.ends:
                    self.assertTrue(poll(lambda: self.status() is not None, timeout=5), "it did not end")
                    self.assertEqual(self.status(), 0)
                    self.assertTrue(self.js("return !document.getElementById('ended').hidden"))
                else:
                    time.sleep(1.0)
                    self.assertIsNone(self.status())

    def test_a_pointer_resting_where_the_page_opens_is_no_move(self):
        # As a browser may when a page appears under the pointer: a motion
        # event at the pointer's place as soon as the picture shows, and the
        # same place again later. Neither is a move of the mouse.
        resting = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            addEventListener('DOMContentLoaded', () => {
                const at = {clientX: 300, clientY: 200, screenX: 300, screenY: 200, bubbles: true};
                const shown = () => {
                    if (!(window.sestica && sestica.frames > 0)) return requestAnimationFrame(shown);
                    const under = () => document.elementFromPoint(300, 200);
                    under().dispatchEvent(new PointerEvent('pointermove', at));
                    setTimeout(() => { under().dispatchEvent(new PointerEvent('pointermove', at)); window.rested = true; }, 600);
                };
                shown();
            });"""})
        try:
            self.open("tarvel")
            self.assertTrue(poll(lambda: self.js("return window.rested === true")))
            time.sleep(0.3)
            self.assertIsNone(self.status())
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": resting["identifier"]})
        self.act(("move",))
        self.assertTrue(poll(lambda: self.status() == 0, timeout=5), "a move did not end it")

    def test_the_click_that_focuses_the_page_is_not_the_programs_but_a_tap_is(self):
        for pointer, after_ms, ends in (("mouse", 50, False), ("mouse", 600, True), ("touch", 50, True)):
            with self.subTest(pointer=pointer, after_focus_ms=after_ms):
                self.open("tarvel")
                time.sleep(0.5)
                self.driver.execute_async_script("""
                    const [type, after, done] = arguments;
                    dispatchEvent(new FocusEvent('focus'));
                    setTimeout(() => {
                        const at = {clientX: 300, clientY: 200, pointerType: type, bubbles: true};
                        const under = document.elementFromPoint(300, 200);
                        under.dispatchEvent(new PointerEvent('pointerdown', {...at, buttons: 1}));
                        under.dispatchEvent(new PointerEvent('pointerup', {...at, buttons: 0}));
                        done();
                    }, after);""", pointer, after_ms)
                if ends:
                    self.assertTrue(poll(lambda: self.status() == 0, timeout=5), "the press did not end it")
                else:
                    time.sleep(0.8)
                    self.assertIsNone(self.status())

    def test_lufrin_throws_again_on_a_key_and_goes_back_to_the_text_screen(self):
        self.open("lufrin")
        heading = "print 3 1"
        self.assertTrue(poll(lambda: len(self.trace(heading)) == 1))
        # Waiting for a key, it shows no frame again.
        time.sleep(0.3)
        frames = self.js("return sestica.frames")
        time.sleep(1)
        self.assertEqual(self.js("return sestica.frames"), frames)
        ActionChains(self.driver).send_keys("x").perform()
        self.assertTrue(poll(lambda: len(self.trace(heading)) == 2))
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertTrue(poll(lambda: self.status() == 0))
        self.assertEqual(self.trace("mode")[-1].split(" ", 1)[1], "mode 0 0 0")
        self.assertEqual(self.js("return getComputedStyle(canvas).visibility"), "hidden")

    def test_mondel_takes_its_fifteen_keys_and_sounds_c_at_523_hz(self):
        self.open("mondel")
        self.assertTrue(self.js("return !document.getElementById('sound-note').hidden"),
                        "the page says sound waits for a key")
        ActionChains(self.driver).send_keys(MONDEL_KEYS).perform()
        self.assertTrue(poll(lambda: len(self.trace("key")) == 15))
        self.assertTrue(poll(lambda: self.js("return document.getElementById('sound-note').hidden")),
                        "sound is on after the first key")
        self.js("""
            window.peaks = [];
            const a = sestica.analyser, bins = new Float32Array(a.frequencyBinCount);
            setInterval(() => {
                a.getFloatFrequencyData(bins);
                let best = 0;
                for (let i = 1; i < bins.length; ++i) if (bins[i] > bins[best]) best = i;
                if (bins[best] > -70) peaks.push(best * a.context.sampleRate / a.fftSize);
            }, 5);""")
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: self.trace("tone")))
        self.assertEqual(self.trace("tone")[0].split()[1:3], ["tone", "523"])
        peaks = poll(lambda: self.js("return peaks"), timeout=3)
        self.assertTrue(peaks, "nothing was heard")
        self.assertAlmostEqual(sorted(peaks)[len(peaks) // 2], 523, delta=3)
        # Keys typed while notes sound wait in the BIOS's 15-key buffer; more beep.
        self.assertEqual(self.trace("beep"), [])
        ActionChains(self.driver).send_keys("k" * 30).perform()
        self.assertTrue(poll(lambda: self.trace("beep")), "a full key buffer did not beep")
        self.assertIsNone(self.status())

    def test_serpak_colour_moves(self):
        self.open("serpak", "")
        first = self.pixels()
        time.sleep(0.5)
        second = self.pixels()
        self.assertEqual((len(first), len(second)), (1, 1))
        self.assertNotEqual(first, second)

    def test_a_picture_of_one_colour_is_that_colour_all_over_its_place(self):
        # serpak's picture is one colour, drawn as one fill of its place
        # (here not a whole multiple of the mode); held by Pause, the stage,
        # the mode's canvas and the last frame handed on all show it.
        self.open("serpak", "")
        ActionChains(self.driver).send_keys(Keys.PAUSE).perform()
        self.assertTrue(poll(lambda: self.js("return sestica.paused")), "Pause did not pause")
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
        colours = self.pixels()
        self.assertEqual(len(colours), 1)
        c = colours[0]
        rgb = [c >> 16, c >> 8 & 255, c & 255]
        p = self.js("return sestica.placement")
        self.assertFalse(p["direct"], "the window gives a whole multiple: the test wants a scaled picture")
        width, height, rows = self.shot(p["x"], p["y"], p["w"], p["h"])
        shown = {tuple(row[i:i + 3]) for row in rows for i in range(0, 3 * width, 3)}
        self.assertEqual(shown, {tuple(rgb)}, "the stage's picture is not the mode's one colour")
        last = self.js("""
            const f = sestica.lastFrame(), seen = new Set();
            for (let i = 0; i < f.rgba.length; i += 4) seen.add(f.rgba[i] << 16 | f.rgba[i + 1] << 8 | f.rgba[i + 2]);
            return [f.w, f.h, [...seen]];""")
        self.assertEqual(last, [640, 480, [c]])
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: not self.js("return sestica.paused")))

    def test_an_ended_program_can_start_again_or_lead_to_the_index(self):
        self.open("tarvel")
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: self.status() == 0))
        self.assertTrue(self.js("return document.getElementById('ended-error').hidden"))
        bar = self.js("return document.getElementById('bar').innerText")
        self.assertIn("Ended.", bar)
        self.assertNotIn("Sound starts", bar)
        self.driver.find_element(By.ID, "restart").click()
        self.assertTrue(poll(lambda: self.js("return window.sestica && sestica.status === null && sestica.frames > 0")))
        # Ended again, the layer that says so leads to the other programs:
        # a link to the index on top of it, where a click reaches it.
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: self.status() == 0))
        link = self.js("""
            const ended = document.getElementById('ended');
            return [...ended.querySelectorAll('a[href]')].find(a => {
                const r = a.getBoundingClientRect();
                return r.width > 0 && document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === a;
            }) || null;""")
        self.assertIsNotNone(link, "the ended layer has no link one can press")
        ActionChains(self.driver).move_to_element(link).click().perform()
        self.assertTrue(poll(lambda: self.driver.current_url == self.site.url("index.html")), self.driver.current_url)
        self.assertEqual(self.js("return document.querySelectorAll('.programs a[href$=\".html\"] img').length"), 6)

    def test_a_volume_not_understood_is_named_on_the_console_and_the_program_runs(self):
        for value, said in (("loud", True), ("50%20", True), ("101", True), ("60", False)):
            self.open("tarvel", "?trace&volume=" + value)
            self.assertIsNone(self.status())
            warnings = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "WARNING"]
            named = [w for w in warnings if "is not a whole number from 0 to 100; using 25" in w]
            self.assertEqual(len(named), 1 if said else 0, (value, warnings))
            if said:
                shown = value.replace("%20", " ")
                self.assertIn('volume \\"' + shown + '\\"', named[0])

    def warnings(self):
        """What the page said on the console as warnings (standard error), each text as written."""
        said = []
        for e in self.driver.get_log("browser"):
            if e["level"] == "WARNING" and '"' in e["message"]:
                said.append(json.loads(e["message"][e["message"].index('"'):]))
        return said

    def test_every_parameter_is_read_by_the_settings_rule(self):
        # (address, the line said or None, whether tarvel runs: it stops
        # with "Illegal function call" on 64 KiB)
        used = "is not a whole number from 16 to 1048576; using 256"
        for query, said, runs in (
                ("video-memory=1e9", 'video-memory "1e9" ' + used, True),
                ("video-memory=0x100", 'video-memory "0x100" ' + used, True),
                ("video-memory=4294967360", 'video-memory "4294967360" ' + used, True),
                ("video-memory=99999999999999999999", 'video-memory "99999999999999999999" ' + used, True),
                ("video-memory=64abc", 'video-memory "64abc" ' + used, True),
                ("video-memory=abc", 'video-memory "abc" ' + used, True),
                ("video-memory=Infinity", 'video-memory "Infinity" ' + used, True),
                ("video-memory=-1", 'video-memory "-1" ' + used, True),
                ("video-memory=0", 'video-memory "0" ' + used, True),
                ("video-memory=", 'video-memory "" ' + used, True),
                ("video-memory=%2064", 'video-memory " 64" ' + used, True),
                ("video-memory=64%00", 'video-memory "64\\x00" ' + used, True),
                ("video-memory=64", None, False),
                ("video-memory=0064", None, False),
                ("video-memory=256", None, True),
                ("video-memory=64&video-memory=64", 'video-memory is given 2 times ("64", "64"); using 256', True),
                ("volume=10&volume=20", 'volume is given 2 times ("10", "20"); using 25', True),
                ("trace&trace=5", 'trace is given 2 times ("", "5"); not tracing', True),
                ("trace=0", 'trace "0" is not a whole number from 1 to 1000000; using 10000', True),
                ("record=yes", 'record "yes" is not empty (record takes no value); not recording', True),
                ("replay=..%2Fx.script", 'replay "../x.script" is not the name of a file of the site; not replaying',
                 True),
                ("replay=https://example.org/x", 'replay "https://example.org/x" is not the name of a file of the site',
                 True),
                ("colour=red", '"colour" is no setting of this page; left out', True)):
            with self.subTest(query=query):
                self.driver.get(self.site.url("tarvel.html?" + query))
                self.assertTrue(poll(lambda: self.js("return !!window.sestica && (sestica.frames > 0 || "
                                                     "sestica.status !== null)")))
                time.sleep(0.3)
                self.assertEqual(self.status(), None if runs else 5)
                named = [w for w in self.warnings() if w.startswith("tarvel: ") and "has no such page" not in w]
                if said is None:
                    self.assertEqual(named, [])
                else:
                    self.assertEqual(len(named), 1, named)
                    self.assertIn("tarvel: " + said, named[0])

    def test_the_trace_keeps_a_window_of_its_last_lines(self):
        self.open("tarvel", "?trace=300")
        self.assertTrue(poll(lambda: self.js("return sestica.traceCount") > 1000, timeout=10))
        count, kept, last = self.js("""
            const t = sestica.trace;
            return [sestica.traceCount, t.length, t[t.length - 1]];""")
        self.assertEqual(kept, 300)
        # The window ends with the newest line: the console has them all.
        logged = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "INFO"]
        self.assertGreaterEqual(len(logged), 1000)
        self.assertIn(last.replace('"', '\\"'), "\n".join(logged[-50:]))

    def peaks(self, volume, program, keys, play):
        """The loudest sample the page's analyser saw while `play` ran on `program` at `volume`, after
        `keys` (which let the page sound)."""
        self.open(program, "?trace&volume=%d" % volume)
        ActionChains(self.driver).send_keys(keys).perform()
        self.assertTrue(poll(lambda: self.js("return sestica.audioRate() > 0")), "no sound")
        time.sleep(0.3)
        self.js("""
            window.loudest = 0;
            const a = sestica.analyser, buffer = new Float32Array(a.fftSize);
            window.listening = setInterval(() => {
                a.getFloatTimeDomainData(buffer);
                for (const v of buffer) loudest = Math.max(loudest, Math.abs(v));
            }, 20);""")
        play()
        time.sleep(0.8)
        return self.js("clearInterval(listening); return loudest")

    def keydowns(self, key, count, repeat=False, every_ms=0):
        """`count` key-downs of `key` given to the page at once, or `every_ms` apart."""
        self.driver.execute_async_script("""
            const [key, count, repeat, every, done] = arguments;
            const down = () => dispatchEvent(new KeyboardEvent('keydown', {key, code: 'Key' + key.toUpperCase(),
                                                                            repeat, bubbles: true}));
            if (!every) { for (let i = 0; i < count; ++i) down(); done(); return; }
            let given = 0;
            const timer = setInterval(() => { down(); if (++given === count) { clearInterval(timer); done(); } }, every);
            """, key, count, repeat, every_ms)

    def test_overlapping_beeps_keep_one_voice_never_above_one_tones_peak(self):
        # One tone's peak: the largest value of its band-limited square wave
        # (odd harmonics below 24 kHz; their ripple beside the edges takes it
        # past 1) at the level of the volume, 0.8 * volume / 100. Here the
        # notes of C (523 Hz) and the beep (896 Hz).
        def wave_peak(hz):
            harmonics = [k for k in range(1, 2048, 2) if k * hz < 24000]
            return max(abs(sum(4 / (math.pi * k) * math.sin(2 * math.pi * k * i / 4096) for k in harmonics))
                       for i in range(0, 4096))
        largest = max(wave_peak(523), wave_peak(896))
        for volume in (25, 100):
            one_tone = 0.8 * volume / 100 * largest * (1 + 1e-6)
            for name, program, keys, play in (
                    ("one note", "mondel", MONDEL_KEYS, lambda: self.keydowns("a", 1)),
                    ("20 keys at once", "lufrin", "x", lambda: self.keydowns("x", 20)),
                    ("200 keys at once", "lufrin", "x", lambda: self.keydowns("x", 200)),
                    ("a key held 3 s", "mondel", MONDEL_KEYS, lambda: self.keydowns("a", 90, True, 33))):
                with self.subTest(volume=volume, play=name):
                    loudest = self.peaks(volume, program, keys, play)
                    if program == "lufrin":
                        self.assertTrue(self.trace("beep"), "no beep")
                    self.assertGreater(loudest, 0.9 * one_tone, "nothing heard")
                    self.assertLessEqual(loudest, one_tone)

    def test_without_an_audio_worklet_the_page_still_sounds(self):
        hidden = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', {get: () => undefined});"""})
        try:
            self.open("mondel")
            ActionChains(self.driver).send_keys(MONDEL_KEYS).perform()
            self.assertTrue(poll(lambda: self.js("return sestica.audioRate() > 0")), "no sound")
            self.js("""
                window.peaks = [];
                const a = sestica.analyser, bins = new Float32Array(a.frequencyBinCount);
                setInterval(() => {
                    a.getFloatFrequencyData(bins);
                    let best = 0;
                    for (let i = 1; i < bins.length; ++i) if (bins[i] > bins[best]) best = i;
                    if (bins[best] > -70) peaks.push(best * a.context.sampleRate / a.fftSize);
                }, 5);""")
            ActionChains(self.driver).send_keys("a").perform()
            peaks = poll(lambda: self.js("return peaks"), timeout=3)
            self.assertTrue(peaks, "nothing was heard")
            self.assertAlmostEqual(sorted(peaks)[len(peaks) // 2], 523, delta=3)
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": hidden["identifier"]})

    def test_a_missing_page_mode_stops_with_illegal_function_call(self):
        self.driver.get(self.site.url("tarvel.html?trace&video-memory=64"))
        self.assertTrue(poll(lambda: self.js("return window.sestica && sestica.status !== null")))
        self.assertEqual(self.status(), 5)
        self.assertTrue(self.js("return !document.getElementById('ended-error').hidden"))
        self.assertEqual(self.js("return document.getElementById('ended-error').textContent"), "Illegal function call")
        # It ended before any key: the bar says so and promises no sound.
        ActionChains(self.driver).send_keys("a").perform()
        bar = self.js("return document.getElementById('bar').innerText")
        self.assertIn("Ended with Illegal function call.", bar)
        self.assertNotIn("Sound", bar)
        self.assertTrue(self.js("return document.getElementById('sound-note').hidden"))


    def test_the_page_names_the_exit_statuses_as_the_kit_does(self):
        # The end the page shows it learns from the status alone, by the
        # table of services/kit/status.h.
        header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "services", "kit", "status.h")
        with open(header) as f:
            kit = {re.sub(r"_(\w)", lambda m: m.group(1).upper(), name): int(value)
                   for name, value in re.findall(r"inline constexpr int status_(\w+) = (\d+);", f.read())}
        self.assertIn("illegalFunctionCall", kit, "no statuses read from " + header)
        self.open("tarvel")
        self.assertEqual(self.js("return sestica.statuses"), kit)

    def test_the_bar_follows_the_state_and_the_page_loads_with_its_progress(self):
        # At 50 kB/s the wasm takes seconds: the page counts its bytes meanwhile.
        # As on a first visit: a site of its own origin, which no service
        # worker and no cache kept.
        slow = browser.Site(page_support.SITE, slow={"tarvel.wasm": 50000})
        try:
            self.driver.get(slow.url("tarvel.html"))
            said = poll(lambda: self.js("""
                const m = document.getElementById('message').textContent.match(/^Loading tarvel: (\\d+) of (\\d+) kB$/);
                return m && +m[1] > 0 && +m[1] < +m[2] ? [sestica.state, m[0],
                    document.getElementById('bar').innerText, document.getElementById('sound-note').hidden] : null;"""),
                timeout=10)
            self.assertTrue(said, "no progress was shown")
            state, text, bar, no_sound_note = said
            self.assertEqual(state, "loading")
            self.assertIn(text, bar)
            self.assertTrue(no_sound_note, "the loading page promises sound")
            self.assertTrue(poll(lambda: self.js("return sestica.frames > 0"), timeout=30), "it never started")
        finally:
            slow.close()
        self.assertEqual(self.js("return [sestica.state, document.getElementById('message').hidden]"), ["running", True])
        self.assertIn("Sound starts with the first key or click.", self.js("return document.getElementById('bar').innerText"))
        # A click beside the picture lets the page sound, and is not tarvel's mouse.
        ActionChains(self.driver).move_to_element(self.driver.find_element(By.ID, "hints")).click().perform()
        self.assertTrue(poll(lambda: self.js("return document.getElementById('sound-note').hidden")))
        # Firefox's audio context takes a moment to start on its device.
        self.assertTrue(poll(lambda: self.js("return sestica.sounding()")))
        self.assertIsNone(self.status())

    def test_each_failure_is_said_in_a_sentence(self):
        def missing(folder, name):
            os.remove(os.path.join(folder, name))

        def cut_short(folder, name):
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data[:len(data) // 2])

        # The visitor's sentence on the page; the developer's remedy on the console.
        rebuild = "build the site again with ./dev build-web and serve its whole folder"
        cases = [("tarvel.wasm", missing, "tarvel cannot start: its file tarvel.wasm is missing on the server (404).",
                  "tarvel: tarvel.wasm is missing (404): " + rebuild, "404"),
                 ("tarvel.wasm", cut_short, "tarvel cannot start: its file tarvel.wasm on the server is damaged or cut "
                  "short.", "tarvel: tarvel.wasm is damaged or cut short: " + rebuild, None),
                 ("tarvel.js", missing, "tarvel cannot start: its file tarvel.js is missing on the server.",
                  "tarvel: tarvel.js is missing: " + rebuild, "404"),
                 ("tarvel.js", cut_short, "tarvel cannot start: its file tarvel.js on the server is damaged or cut "
                  "short.", "tarvel: tarvel.js is damaged or cut short: " + rebuild, "SyntaxError")]
        for name, harm, sentence, developer, error in cases:
            with self.subTest(file=name, harm=harm.__name__):
                work = tempfile.mkdtemp(prefix="sestica-site-")
                folder = os.path.join(work, "site")
                try:
                    shutil.copytree(page_support.SITE, folder)
                    harm(folder, name)
                    site = browser.Site(folder)
                    try:
                        self.driver.get(site.url("tarvel.html"))
                        self.assert_failed(sentence, developer)
                    finally:
                        site.close()
                finally:
                    shutil.rmtree(work)
                if error:
                    self.allowed_errors += (error,)
        with self.subTest(file="the page as a file"):
            self.driver.get("file://" + os.path.join(page_support.SITE, "tarvel.html"))
            self.assert_failed("This page runs only when a web server serves it, not opened as a file.",
                               "tarvel: serve the folder, for example with ./dev web, and open the address it prints")

    def assert_failed(self, sentence, developer):
        self.assertTrue(poll(lambda: self.js("return window.sestica && sestica.state === 'failed'")),
                        "no failure: " + sentence)
        message = self.js("const m = document.getElementById('message'); return [m.hidden, m.textContent]")
        self.assertEqual(message, [False, sentence])
        self.assertIn(developer, self.warnings())
        self.assertNotIn("./dev", self.js("return document.body.innerText"), "the page speaks to the developer")
        ActionChains(self.driver).send_keys("a").perform()
        bar = self.js("return document.getElementById('bar').innerText")
        self.assertIn("Stopped.", bar)
        self.assertNotIn("Sound", bar)
        self.assertEqual(self.js("return sestica.frames"), 0)

    def test_the_controls_on_request_take_no_key_from_the_program(self):
        # A keyboard's page shows the controls when asked; pressed with the
        # mouse, none of them keeps a key the program should get.
        self.open("mondel")
        self.assertTrue(self.js("return document.getElementById('controls').hidden"))
        self.driver.find_element(By.ID, "show-controls").click()
        self.assertFalse(self.js("return document.getElementById('controls').hidden"))
        self.driver.get(self.site.url("mondel.html?trace&controls&volume=60"))
        self.assertTrue(poll(lambda: self.js("return window.sestica && sestica.frames > 0")))
        self.assertFalse(self.js("return document.getElementById('controls').hidden"))
        self.assertEqual(self.js("return document.getElementById('control-volume').value"), "60")
        for control in ("control-sound", "show-controls", "show-controls", "control-volume", "control-save",
                        "control-fullscreen", "control-fullscreen"):
            self.driver.find_element(By.ID, control).click()
        time.sleep(0.3)
        muted = self.js("return sestica.muted")
        typed = "a" + Keys.SPACE + Keys.ENTER + Keys.UP + Keys.TAB + Keys.ESCAPE + "b"
        ActionChains(self.driver).send_keys(typed).perform()
        self.assertTrue(poll(lambda: len(self.keys_traced()) == 7), self.keys_traced())
        self.assertEqual(self.keys_traced(), ['key "a"', 'key " "', 'key "\\x0D"', 'key "\\x00H"', 'key "\\x09"',
                                              'key "\\x1B"', 'key "b"'])
        self.assertEqual(self.js("return sestica.muted"), muted, "a key pressed the sound button")
        self.assertNotIn(self.js("return document.activeElement.tagName"), ("BUTTON",))
        self.assertIsNone(self.status())

    def test_the_bars_controls_button_stays_under_a_held_press(self):
        # A narrow window: the bar takes lines, and one goes when sound starts,
        # which happens on the press. The button must be where the press
        # began when it is released, or the click is lost.
        cdp = self.driver.execute_cdp_cmd
        # The narrow window's width where the bar's note on sound takes a line, found by trying.
        for width in (560, 520, 600, 480, 640, 440, 680, 400):
            self.device(width, 900)
            self.open("mondel")
            with_note, without = self.js("""
                const bar = document.getElementById('bar'), note = document.getElementById('sound-note');
                const tall = bar.getBoundingClientRect().height;
                note.hidden = true;
                const short = bar.getBoundingClientRect().height;
                note.hidden = false;
                return [tall, short];""")
            if with_note > without:
                break
        else:
            self.fail("at no width does the note on sound take a line of the bar")
        where = "const r = document.getElementById('show-controls').getBoundingClientRect(); return [r.x, r.y];"
        x, y = self.js(where)
        self.assertFalse(self.js("return document.getElementById('sound-note').hidden"))
        at = {"x": x + 5, "y": y + 5, "button": "left", "clickCount": 1}
        cdp("Input.dispatchMouseEvent", dict(at, type="mouseMoved"))
        cdp("Input.dispatchMouseEvent", dict(at, type="mousePressed"))
        self.assertTrue(poll(lambda: self.js("return document.getElementById('sound-note').hidden")),
                        "the press did not start sound")
        time.sleep(0.3)
        self.assertEqual(self.js(where), [x, y], "the button moved under the held press")
        cdp("Input.dispatchMouseEvent", dict(at, type="mouseReleased"))
        self.assertTrue(poll(lambda: not self.js("return document.getElementById('controls').hidden")),
                        "the press on Controls was no click")
        # Hidden again, the controls leave the bar where the shorter bar has
        # it now: lower than where it was pressed.
        self.driver.find_element(By.ID, "show-controls").click()
        self.assertTrue(poll(lambda: self.js(where)[1] > y), "the bar did not change with the sound: this proves nothing")
        self.assertIsNone(self.status())

    def test_the_sound_switch_and_its_level(self):
        self.open("mondel", "?trace&controls&volume=100")
        ActionChains(self.driver).send_keys(MONDEL_KEYS).perform()
        self.assertTrue(poll(lambda: len(self.keys_traced()) == 15))
        self.assertTrue(poll(lambda: self.js("return sestica.sounding()")))
        self.js("""
            window.loudest = 0;
            const a = sestica.analyser, wave = new Float32Array(a.fftSize);
            setInterval(() => {
                a.getFloatTimeDomainData(wave);
                for (const v of wave) loudest = Math.max(loudest, Math.abs(v));
            }, 5);""")

        def heard(key):
            time.sleep(0.8)  # the analyser's window (32768 samples) forgets the last note
            self.js("loudest = 0")
            tones = len(self.trace("tone"))
            ActionChains(self.driver).send_keys(key).perform()
            self.assertTrue(poll(lambda: len(self.trace("tone")) > tones))
            time.sleep(0.4)
            return self.js("return loudest")

        full = heard("a")
        self.assertGreater(full, 0.3)
        self.js("const v = document.getElementById('control-volume'); v.value = 10;"
                "v.dispatchEvent(new Event('input'));")
        tenth = heard("s")
        self.assertAlmostEqual(tenth / full, 0.1, delta=0.03)
        self.driver.find_element(By.ID, "control-sound").click()
        self.assertEqual(self.js("return document.getElementById('control-sound').textContent"), "Sound: off")
        self.assertLess(heard("d"), 0.001, "the switched-off page still sounds")
        self.driver.find_element(By.ID, "control-sound").click()
        self.assertGreater(heard("f"), 0.05)

if __name__ == "__main__":
    page_support.SITE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
