"""The page's window keys, as the desktop's, in headless Chromium: Ctrl+F7
turns the sound off or on, Ctrl+F8 and Ctrl+F9 the volume down or up by 10,
and Pause holds the program until the next key, which it never gets; none
of them reaches the program.
   window_keys_test.py SITE-FOLDER"""

import os
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import page_support
from page_support import poll

# Each chord in turn from the page's start (volume 25, sound on), and what
# the sound is then: (muted, volume, what the bar says for a moment).
SOUND_KEYS = [
    (Keys.F7, True, 25, "sound off"),
    (Keys.F7, False, 25, "volume 25"),
    (Keys.F9, False, 35, "volume 35"),
    (Keys.F8, False, 25, "volume 25"),
    (Keys.F7, True, 25, "sound off"),
    # Either volume key turns the sound on again.
    (Keys.F8, False, 15, "volume 15"),
]


class WindowKeysTest(page_support.PageCase):
    def bar(self):
        return self.js("return document.getElementById('bar').innerText")

    def test_ctrl_f7_to_f9_set_the_sound_and_never_reach_the_program(self):
        # tarvel ends on any key it gets.
        self.open("tarvel")
        for key, muted, volume, said in SOUND_KEYS:
            with self.subTest(key=key, muted=muted, volume=volume):
                page_support.chord(self.driver, Keys.CONTROL, key)
                self.assertTrue(poll(lambda: self.js("return [sestica.muted, sestica.volume]") == [muted, volume]),
                                self.js("return [sestica.muted, sestica.volume]"))
                self.assertIn(said, self.bar())
        time.sleep(0.3)
        self.assertIsNone(self.status(), "a window key reached tarvel")
        self.assertEqual(self.keys_traced(), [])

    def test_pause_holds_the_program_until_a_key_it_never_gets(self):
        self.open("tarvel")
        self.assertTrue(poll(lambda: self.js("return sestica.traceCount") > 50), "tarvel traced nothing")
        ActionChains(self.driver).send_keys(Keys.PAUSE).perform()
        self.assertTrue(poll(lambda: self.js("return sestica.paused")), "Pause did not pause")
        self.assertIn("Paused: a key goes on.", self.bar())
        time.sleep(0.2)
        held = self.js("return [sestica.traceCount, sestica.trace[sestica.trace.length - 1]]")
        time.sleep(1.5)
        # Nothing runs meanwhile; the window's keys still work, and a
        # modifier alone does not end the pause.
        page_support.chord(self.driver, Keys.CONTROL, Keys.F7)
        self.assertTrue(poll(lambda: self.js("return sestica.muted")))
        ActionChains(self.driver).key_down(Keys.SHIFT).key_up(Keys.SHIFT).perform()
        time.sleep(0.2)
        self.assertTrue(self.js("return sestica.paused"), "Ctrl+F7 or Shift ended the pause")
        self.assertEqual(self.js("return sestica.traceCount"), held[0], "tarvel ran on while paused")
        # The next key ends the pause, and tarvel, which ends on any key, never gets it.
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: not self.js("return sestica.paused")))
        self.assertTrue(poll(lambda: self.js("return sestica.traceCount") > held[0] + 20), "tarvel did not go on")
        self.assertIsNone(self.status(), "the key that ended the pause reached tarvel")
        self.assertNotIn("Paused", self.bar())
        # Its time stood still: the trace goes on from where it stopped, with no gap of the pause.
        times = [float(line.split(" ", 1)[0]) for line in self.js("return sestica.trace")]
        before = float(held[1].split(" ", 1)[0])
        after = next(t for t in times if t > before)
        self.assertLess(after - before, 0.5, "the pause shows in the program's time")
        ActionChains(self.driver).send_keys("b").perform()
        self.assertTrue(poll(lambda: self.status() == 0), "a key after the pause did not reach tarvel")
        self.assertEqual(self.keys_traced(), ['key "b"'])


if __name__ == "__main__":
    page_support.SITE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
