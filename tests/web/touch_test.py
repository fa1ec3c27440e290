"""The pages on a phone, in headless Chromium's device emulation (390x844
CSS pixels at 3 device pixels each, upright and sideways, touch on): the
picture fills the width or the height, the controls never cover it, each
of the six programs is driven to its end by a finger alone, and the keys of
the controls and of the device's keyboard reach the program as typed keys.
   touch_test.py SITE-FOLDER"""

import dataclasses
import os
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import browser
import page_support
from page_support import MONDEL_KEYS, poll

UPRIGHT = (390, 844)
SIDEWAYS = (844, 390)


def overlap(a, b):
    """Whether boxes [left, top, width, height] a and b share any area."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


@dataclasses.dataclass
class TouchRun:
    program: str
    steps: list  # ("key", code[, label]), ("picture",), ("palette", n), ("until end", every s), ("wait", s)
    check: str = ""

    def __str__(self):
        return self.program


# Each program to its end by a finger: the keys from the controls, the
# mouse by taps on the picture.
PIANO = [("key", "Key" + c.upper()) for c in "awsedftgyhujk"] + [("key", "Minus"), ("key", "Equal")]
RUNS = [
    TouchRun("tarvel", [("wait", 0.5), ("picture",)]),
    TouchRun("quimbo", [("picture",), ("wait", 0.5), ("key", "Escape")], "no end on a tap"),
    TouchRun("mondel", PIANO + [("key", "KeyA"), ("wait", 0.5), ("key", "Escape")], "a note sounded"),
    TouchRun("lufrin", [("wait", 0.3), ("key", "Space"), ("wait", 0.5), ("key", "Escape")], "thrown again"),
    # serpak takes the mouse from its second segment on.
    TouchRun("serpak", [("palette", 70), ("picture",)]),
    # gindle takes the mouse only in the last segment of each cycle.
    TouchRun("gindle", [("until end", 0.25)], "in the last segment"),
]


# The look every control of a page shares, read from its computed style.
LOOK = ["backgroundColor", "color", "borderTopColor", "borderTopWidth", "borderRadius", "fontSize"]


class TouchTest(page_support.PageCase):
    def phone(self, size=UPRIGHT):
        self.device(size[0], size[1], 3, touch=True)

    def swipe(self, x, y, dy, steps=10):
        """A finger down at (x, y), moved by dy CSS pixels in `steps`, and up."""
        cdp = self.driver.execute_cdp_cmd
        cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        for i in range(1, steps + 1):
            cdp("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [{"x": x, "y": y + dy * i / steps}]})
            time.sleep(0.016)
        cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def controls_shown(self, where):
        """The controls shown in `where` (a CSS selector): [id or label, its box, its look, its label's width or
        None] for each."""
        return self.js("""
            const look = arguments[0];
            return [...document.querySelectorAll(arguments[1])].filter(e => e.offsetParent !== null).map(e => {
                const r = e.getBoundingClientRect(), cs = getComputedStyle(e), label = e.querySelector('span');
                return [e.id || e.textContent, [r.left, r.top, r.width, r.height], look.map(p => cs[p]),
                        label ? label.getBoundingClientRect().width : null];
            });""", LOOK, where)

    def test_sideways_a_swipe_over_the_keys_presses_none_and_a_tap_presses_one(self):
        self.phone(SIDEWAYS)
        self.driver.get(self.site.url("mondel.html?trace"))
        self.assertTrue(poll(lambda: self.js("return window.sestica && sestica.frames > 0")))
        panel = "document.getElementById('panel')"
        height, room = self.js("return [%s.scrollHeight, %s.clientHeight]" % (panel, panel))
        self.assertLessEqual(self.js("return %s.getBoundingClientRect().bottom" % panel), 390)
        # A swipe up that starts on a key of the second row.
        x, y = self.js("const r = document.querySelectorAll('#control-keys button')[8].getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];")
        self.swipe(x, y, -150)
        time.sleep(0.5)
        self.assertEqual(self.keys_traced(), [], "the swipe pressed a key")
        # Firefox's remote fingers give the page touch events, not the browser's panning.
        if height > room and browser.name() != "firefox":
            self.assertGreater(self.js("return %s.scrollTop" % panel), 0, "the panel did not scroll")
        self.js("%s.scrollTop = 0" % panel)
        self.tap_key("KeyA")
        self.assertTrue(poll(lambda: self.keys_traced() == ['key "a"']), self.keys_traced())
        self.assertTrue(poll(lambda: self.js("return sestica.sounding()")), "the tap did not start the sound")
        # The page made its sound only when the browser allowed it: nothing warned.
        warnings = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "WARNING"]
        self.assertEqual(warnings, [])

    def test_every_control_is_of_one_size_and_look(self):
        for size in (UPRIGHT, SIDEWAYS):
            # Each program to its end by its keys: mondel's Esc ends it once its keys are given.
            for program, ending in (("mondel", PIANO + [("key", "Escape")]), ("lufrin", [("key", "Escape")])):
                with self.subTest(size=size, program=program):
                    self.phone(size)
                    self.open(program, "")
                    self.assertEqual([e["message"] for e in self.driver.get_log("browser")
                                      if e["level"] in ("WARNING", "SEVERE")], [], "a plain load warned")
                    # The panel's buttons, the bar's among them; once ended, the ended layer's.
                    self.assert_one_look(self.controls_shown("#panel button"))
                    for _, code in ending:
                        self.tap_key(code)
                    self.assertTrue(poll(lambda: self.status() == 0), "it did not end")
                    self.assert_one_look(self.controls_shown("#ended button, #ended a"))

    def assert_one_look(self, controls):
        self.assertGreaterEqual(len(controls), 2, "no controls shown: this proves nothing")
        looks = {tuple(c[2]) for c in controls}
        self.assertEqual(len(looks), 1, [(c[0], c[2]) for c in controls])
        for name, box, _, label in controls:
            self.assertGreaterEqual(box[3], 44, "%s is %.0f px high" % (name, box[3]))
            if label is not None:
                # A key's label keeps a margin inside its button.
                self.assertLessEqual(label + 12, box[2], "%s fills its button" % name)

    def test_the_picture_fills_the_phone_and_nothing_covers_it(self):
        for size, along in ((UPRIGHT, 2), (SIDEWAYS, 3)):
            for program in ("tarvel", "mondel", "lufrin"):
                with self.subTest(size=size, program=program):
                    self.phone(size)
                    self.open(program, "")
                    self.assertTrue(self.js("return sestica.touch"), "the page does not see a touch screen")
                    self.assertFalse(self.js("return document.getElementById('controls').hidden"),
                                     "no controls on a touch screen")
                    picture = self.picture_rect()
                    viewport = self.js("return [0, 0, innerWidth, innerHeight]")
                    self.assertGreaterEqual(picture[along], 0.95 * viewport[along])
                    for box in ("controls", "bar"):
                        self.assertFalse(overlap(picture, self.rect(box)), box + " covers the picture")
                    for control in self.js("return [...document.querySelectorAll('#controls button, #controls input')]"
                                           ".map(e => { const r = e.getBoundingClientRect();"
                                           " return [r.left, r.top, r.width, r.height]; })"):
                        self.assertFalse(overlap(picture, control), "a control covers the picture")
                        self.assertTrue(overlap(viewport, control), "a control is off the screen")
                    if program == "lufrin":  # a still picture
                        self.assert_sharp()

    def test_the_picture_follows_a_turn_of_the_phone(self):
        self.phone(UPRIGHT)
        self.open("lufrin")
        self.phone(SIDEWAYS)
        self.assertTrue(poll(lambda: self.picture_rect()[3] >= 0.95 * 390), "the picture did not turn")
        self.assertTrue(self.js("return document.body.classList.contains('beside')"))
        self.phone(UPRIGHT)
        self.assertTrue(poll(lambda: self.picture_rect()[2] >= 0.95 * 390), "the picture did not turn back")
        self.assert_sharp()

    def test_each_program_ends_by_touch_alone(self):
        for run in RUNS:
            with self.subTest(program=run.program):
                self.phone(UPRIGHT)
                self.open(run.program)
                ended_at_palette = None
                for step in run.steps:
                    what = step[0]
                    if what == "key":
                        self.tap_key(*step[1:])
                    elif what == "picture":
                        self.tap_picture()
                    elif what == "palette":
                        self.assertTrue(poll(lambda: len(self.trace("palette")) >= step[1], timeout=20))
                    elif what == "wait":
                        time.sleep(step[1])
                    elif what == "until end":
                        deadline = time.monotonic() + 15
                        while self.status() is None and time.monotonic() < deadline:
                            self.tap_picture()
                            time.sleep(step[1])
                        ended_at_palette = len(self.trace("palette"))
                    if run.check == "no end on a tap" and what == "wait":
                        self.assertIsNone(self.status(), "quimbo ended on a tap")
                self.assertTrue(poll(lambda: self.status() is not None, timeout=5), "it did not end")
                self.assertEqual(self.status(), 0)
                self.assertFalse(self.js("return document.getElementById('ended').hidden"))
                if run.check == "a note sounded":
                    self.assertEqual(len(self.trace("key")), 17)
                    self.assertEqual(self.trace("tone")[0].split()[1:3], ["tone", "523"])
                elif run.check == "thrown again":
                    self.assertEqual(len(self.trace("print 3 1")), 2)
                elif run.check == "in the last segment":
                    # One palette write sets the start; each segment is 64 steps, the last the sixth.
                    self.assertGreaterEqual((ended_at_palette - 1) % 384, 5 * 64 - 1,
                                            "gindle took the mouse outside its last segment")

    def test_the_controls_keys_are_the_typed_keys(self):
        # mondel's fifteen keys and Esc, once typed and once tapped: the same
        # key texts reach the program.
        self.device()
        self.open("mondel")
        ActionChains(self.driver).send_keys(MONDEL_KEYS).perform()
        self.assertTrue(poll(lambda: len(self.keys_traced()) == 15))
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertTrue(poll(lambda: self.status() == 0))
        typed = self.keys_traced()

        self.phone()
        self.open("mondel")
        for code in [("Key" + c.upper()) for c in "awsedftgyhujk"] + ["Minus", "Equal"]:
            self.tap_key(code)
        self.assertTrue(poll(lambda: len(self.keys_traced()) == 15))
        self.tap_key("Escape")
        self.assertTrue(poll(lambda: self.status() == 0))
        self.assertEqual(self.keys_traced(), typed)

    def test_the_devices_keyboard_types_any_key(self):
        # What a phone's keyboard types into the field, Croatian letters
        # too, reaches the program as the same letters typed on a keyboard.
        text = "q\u010d\u0161\u017eA"
        self.device()
        self.open("mondel")
        ActionChains(self.driver).send_keys(text).perform()
        self.assertTrue(poll(lambda: len(self.keys_traced()) == len(text)))
        typed = self.keys_traced()
        self.assertEqual(typed[1:4], ['key "\\x9F"', 'key "\\xE7"', 'key "\\xA7"'])

        if browser.name() == "firefox":
            self.skipTest("Firefox's remote input puts no text in without its keys, as a phone's keyboard does")
        self.phone()
        self.open("mondel")
        self.tap("#type-keys")
        self.assertEqual(self.js("return document.activeElement.id"), "type-keys")
        self.driver.execute_cdp_cmd("Input.insertText", {"text": text[:3]})
        self.driver.execute_cdp_cmd("Input.insertText", {"text": text[3:]})
        self.assertTrue(poll(lambda: len(self.keys_traced()) == len(text)))
        self.assertEqual(self.keys_traced(), typed)
        self.assertEqual(self.js("return document.getElementById('type-keys').value"), "")

    def test_the_bar_speaks_of_taps_and_the_buttons_do_the_pages_keys(self):
        self.phone()
        self.open("mondel")
        bar = self.js("return document.getElementById('bar').innerText")
        self.assertNotIn("Alt+Enter", bar)
        self.assertNotIn("Ctrl+F5", bar)
        self.assertIn("Sound starts with the first tap.", bar)
        # A tap on a key lets the page sound, as a key on a keyboard does.
        self.tap_key("KeyA")
        self.assertTrue(poll(lambda: self.js("return sestica.sounding()")), "a tap on a key did not start sound")
        self.assertEqual(self.js("return document.getElementById('control-sound').textContent"), "Sound: on")
        if browser.name() == "firefox":
            self.skipTest("Firefox's remote finger on a button of text alone gives its press but never its lift")
        self.tap("#control-sound")
        self.assertTrue(self.js("return sestica.muted"))
        self.assertEqual(self.js("return document.getElementById('control-sound').textContent"), "Sound: off")
        self.tap("#control-sound")
        self.assertFalse(self.js("return sestica.muted"))
        self.assertTrue(self.js("return document.getElementById('sound-note').hidden"))
        self.tap("#control-save")
        self.assertTrue(poll(lambda: any(f.startswith("mondel_") and f.endswith(".png") and not f.endswith("-raw.png")
                                         for f in os.listdir(self.browser.profile))), "no picture was saved")
        self.assertIsNone(self.status(), "a button reached the program")
        self.assertEqual(self.keys_traced(), ['key "a"'])


if __name__ == "__main__":
    page_support.SITE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
