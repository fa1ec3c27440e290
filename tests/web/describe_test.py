"""What each page says its program shows, as a screen reader gets it: in
Chromium read from the accessibility tree (DevTools' Accessibility domain),
in Firefox from the live region's text. The clocks' time and date lines as
printed, mondel's prompt and then the note of a key, lufrin's face equal to
the pips on its picture, the faders' stage of the wheel equal to the
palette's colour; the live region polite, said at most once a second and
only on a change; the "What does it show?" button gives the same text and
is not the program's.
   describe_test.py SITE-FOLDER"""

import os
import re
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

import browser
import page_support
from page_support import MONDEL_KEYS, poll

LIVE = "described-live"


def quoted(line):
    """The text of a trace line's quoted part."""
    return line[line.index('"') + 1:line.rindex('"')].replace('\\"', '"').replace("\\\\", "\\")


# The wheel's stages of the faders: which components stay, at what, while the third moves.
STAGES = [("red", "yellow", {0: 63, 2: 0}), ("yellow", "green", {1: 63, 2: 0}), ("green", "cyan", {0: 0, 1: 63}),
          ("cyan", "blue", {0: 0, 2: 63}), ("blue", "magenta", {1: 0, 2: 63}), ("magenta", "red", {0: 63, 1: 0})]
PURE = {(63, 0, 0): "red", (63, 63, 0): "yellow", (0, 63, 0): "green", (0, 63, 63): "cyan", (0, 0, 63): "blue",
        (63, 0, 63): "magenta"}


def stage_of(rgb):
    if rgb in PURE:
        return PURE[rgb]
    for start, end, held in STAGES:
        if all(rgb[i] == v for i, v in held.items()):
            return "%s turning %s" % (start, end)
    return None


def pips(width, frame):
    """The black discs inside lufrin's white die, counted as areas of touching black pixels."""
    black = lambda x, y: sum(frame[4 * (y * width + x):4 * (y * width + x) + 3]) < 3 * 128
    seen, count = set(), 0
    # Inside the die's outline, which is black itself.
    for y in range(145, 336):
        for x in range(225, 416):
            if (x, y) in seen or not black(x, y):
                continue
            count += 1
            todo = [(x, y)]
            seen.add((x, y))
            while todo:
                u, v = todo.pop()
                for n in ((u + 1, v), (u - 1, v), (u, v + 1), (u, v - 1)):
                    if n not in seen and 225 <= n[0] < 416 and 145 <= n[1] < 336 and black(*n):
                        seen.add(n)
                        todo.append(n)
    return count


class DescribeTest(page_support.PageCase):
    def spoken(self):
        """What a screen reader has of the live region: its text and its politeness."""
        if browser.name() == "firefox":
            return self.js("const l = document.getElementById(arguments[0]);"
                           "return [l.textContent, l.getAttribute('aria-live')];", LIVE)
        cdp = self.driver.execute_cdp_cmd
        root = cdp("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node = cdp("DOM.querySelector", {"nodeId": root, "selector": "#" + LIVE})["nodeId"]
        backend = cdp("DOM.describeNode", {"nodeId": node})["node"]["backendNodeId"]
        tree = {n["nodeId"]: n for n in cdp("Accessibility.getFullAXTree", {})["nodes"]}
        region = [n for n in tree.values() if n.get("backendDOMNodeId") == backend]
        self.assertEqual(len(region), 1, "the live region is not in the accessibility tree")
        region = region[0]
        live = {p["name"]: p["value"].get("value") for p in region.get("properties", [])}.get("live")

        def text(n):
            if n.get("role", {}).get("value") in ("StaticText", "text"):
                return n.get("name", {}).get("value", "")
            kids = [tree[c] for c in n.get("childIds", []) if c in tree]
            kids = [k for k in kids if k.get("role", {}).get("value") != "InlineTextBox"]
            return "".join(text(k) for k in kids)
        return [text(region), live]

    def watch_live(self):
        """Every change of the live region from now on, with its time in s, in window.saidLive."""
        self.js("""
            window.saidLive = [];
            new MutationObserver(() => saidLive.push([performance.now() / 1000,
                document.getElementById(arguments[0]).textContent]))
                .observe(document.getElementById(arguments[0]), {childList: true, subtree: true, characterData: true});""",
                LIVE)

    def test_the_clock_is_said_by_its_printed_lines_within_a_second(self):
        for program in ("tarvel", "quimbo"):
            with self.subTest(program=program):
                self.open(program)
                self.assertTrue(poll(lambda: self.spoken()[0].startswith("The clock shows ")), self.spoken())
                for _ in range(3):
                    text, live = self.spoken()
                    self.assertEqual(live, "polite")
                    prints = [quoted(l) for l in self.trace("print ")]
                    times = [p for p in prints if re.fullmatch(r"\d\d:\d\d:\d\d:\d\d\d", p)]
                    dates = [p for p in prints if re.search(r"\d{4}\.$", p)]
                    said = re.fullmatch(r"The clock shows (\d\d:\d\d:\d\d:\d\d\d)(?: and (.*))?\.?", text)
                    self.assertTrue(said, text)
                    # A time the clock printed, of its last second (about 20 frames a second).
                    self.assertIn(said.group(1), times[-40:])
                    recent = times[-40:]
                    at = lambda t: sum(float(x) * k for x, k in zip(t.split(":"), (3600, 60, 1, 0.001)))
                    self.assertLessEqual(at(recent[-1]) - at(said.group(1)), 1.3, (said.group(1), recent[-1]))
                    if dates:
                        self.assertEqual(said.group(2), dates[-1])
                    else:
                        self.assertIsNone(said.group(2))
                    time.sleep(0.7)
                # The program's words are marked as Croatian.
                self.assertEqual(self.js("return [...document.querySelectorAll('#%s span')].map(s => s.lang)" % LIVE),
                                 ["hr"] * (2 if dates else 1))

    def test_the_live_region_speaks_at_most_once_a_second_and_only_on_a_change(self):
        self.open("tarvel")
        self.watch_live()
        time.sleep(4.2)
        said = self.js("return saidLive")
        times = [t for t, _ in said]
        texts = [t for _, t in said]
        # tarvel's time changes every frame: about one a second is said.
        self.assertGreaterEqual(len(said), 3, said)
        self.assertTrue(all(b - a >= 0.95 for a, b in zip(times, times[1:])), times)
        self.assertTrue(all(a != b for a, b in zip(texts, texts[1:])), texts)
        # lufrin's die stands still: said once, then nothing until the next throw.
        self.open("lufrin")
        self.assertTrue(poll(lambda: self.spoken()[0].startswith("The die shows")))
        self.watch_live()
        time.sleep(2.2)
        self.assertEqual(self.js("return saidLive"), [])

    def die(self):
        """The pips of the die on the picture, once it is drawn whole (its corners white)."""
        def drawn():
            width, _, frame = self.screen_pixels()
            white = lambda x, y: sum(frame[4 * (y * width + x):4 * (y * width + x) + 3]) == 3 * 255
            return (width, frame) if white(230, 150) and white(410, 330) else None
        shown = poll(drawn, timeout=5)
        self.assertTrue(shown, "no die on the picture")
        return pips(*shown)

    def test_the_die_is_said_as_the_number_of_its_pips(self):
        self.open("lufrin")
        faces = set()
        for throw in range(8):
            with self.subTest(throw=throw):
                if throw:
                    ActionChains(self.driver).send_keys("x").perform()
                    time.sleep(1.1)
                counted = self.die()
                self.assertIn(counted, range(1, 7))
                self.assertTrue(poll(lambda: self.spoken()[0] == "The die shows %d." % counted, timeout=2.5),
                                (self.spoken(), counted))
                self.assertEqual(self.js("return sestica.describe()"), "The die shows %d." % counted)
                faces.add(counted)
        self.assertGreaterEqual(len(faces), 2, "every throw showed one face: the test proves little")

    def test_mondel_says_its_prompt_then_the_octave_and_the_note_of_a_key(self):
        self.open("mondel")
        self.assertTrue(poll(lambda: self.spoken()[0] == "It asks: Pritisni tipku za ton C."), self.spoken())
        ActionChains(self.driver).send_keys("aw").perform()
        self.assertTrue(poll(lambda: self.spoken()[0] == "It asks: Pritisni tipku za ton D.", timeout=3),
                        self.spoken())
        ActionChains(self.driver).send_keys(MONDEL_KEYS[2:]).perform()
        self.assertTrue(poll(lambda: self.spoken()[0].startswith("Octave 3."), timeout=3), self.spoken())
        # Each note of the row, by the key given for it; then the octave down.
        for key, note in (("s", "D"), ("y", "Gis"), ("k", "C2")):
            ActionChains(self.driver).send_keys(key).perform()
            self.assertTrue(poll(lambda: self.spoken()[0] == "Octave 3. Key %s pressed: the note %s." % (key, note),
                                 timeout=3), (key, self.spoken()))
        ActionChains(self.driver).send_keys("-").perform()
        self.assertTrue(poll(lambda: self.spoken()[0] == "Octave 2. Key - pressed: oktavu dolje.", timeout=3),
                        self.spoken())
        self.assertEqual(quoted(self.trace("print 7 40")[-1]), "2")

    def test_the_faders_are_said_by_the_stage_of_their_colour(self):
        for program in ("serpak", "gindle"):
            with self.subTest(program=program):
                self.open(program)
                stages = set()
                for _ in range(6):
                    described, last = self.js("return [sestica.describe(), "
                                              "sestica.trace.filter(l => / palette 14 /.test(l)).pop()]")
                    rgb = tuple(int(v) for v in last.split()[3:6])
                    self.assertEqual(described, "The whole screen is %s." % stage_of(rgb), last)
                    stages.add(described)
                    time.sleep(0.45)
                self.assertGreaterEqual(len(stages), 2, "one stage only: the test proves little")

    def test_the_button_shows_the_same_text_and_is_not_the_programs(self):
        self.open("tarvel")
        button = self.driver.find_element(By.ID, "describe")
        self.assertEqual(button.text, "What does it show?")
        self.assertTrue(self.js("return document.getElementById('described').hidden"))
        ActionChains(self.driver).move_to_element(button).click().perform()
        shown = self.js("return document.getElementById('described').textContent")
        self.assertTrue(shown.startswith("The clock shows "), shown)
        self.assertIn(quoted(self.trace("print 21 ")[-1])[:5], shown)
        self.assertEqual(self.js("return document.getElementById('describe').getAttribute('aria-expanded')"), "true")
        # tarvel ends on a click on its picture, never on one on the bar.
        time.sleep(0.3)
        self.assertIsNone(self.status())
        self.assertNotEqual(self.js("return document.activeElement.id"), "describe")


if __name__ == "__main__":
    page_support.SITE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
