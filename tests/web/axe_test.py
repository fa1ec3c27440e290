"""axe-core's WCAG 2.2 A and AA checks on the index and the six pages, with
the controls hidden and shown, at a desktop's size and a phone's, and on
an ended program's layer: no violation anywhere.
   axe_test.py SITE-FOLDER AXE-SCRIPT"""

import os
import sys
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import browser
import page_support
from page_support import poll

AXE = None
TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"]
PROGRAMS = ["tarvel", "quimbo", "mondel", "lufrin", "serpak", "gindle"]
PHONE = (390, 844, 3)


class AxeTest(page_support.PageCase):
    def violations(self):
        """What axe-core finds against WCAG 2.2 A and AA on the page as it is: [rule: nodes]."""
        self.driver.execute_script(AXE)
        found = self.driver.execute_async_script("""
            const [tags, done] = arguments;
            axe.run(document, {runOnly: {type: 'tag', values: tags}, resultTypes: ['violations']})
               .then(r => done(r.violations.map(v => v.id + ' (' + v.impact + '): ' +
                                                 v.nodes.map(n => n.target.join(' ')).join(', '))),
                     e => done(['axe failed: ' + e]));""", TAGS)
        return found

    def test_the_index(self):
        for size in (None, PHONE):
            with self.subTest(size=size):
                if size:
                    self.device(*size, touch=True)
                else:
                    self.device()
                self.driver.get(self.site.url("index.html"))
                self.assertTrue(poll(lambda: self.js("return document.readyState") == "complete"))
                self.assertEqual(self.violations(), [])

    def test_each_page_with_the_controls_hidden_and_shown_and_on_a_phone(self):
        for program in PROGRAMS:
            for case, query, size in (("desktop", "", None), ("controls", "?controls", None),
                                      ("phone", "", PHONE)):
                with self.subTest(program=program, case=case):
                    if size:
                        self.device(*size, touch=True)
                    else:
                        self.device()
                    self.open(program, query)
                    # The text asked for is shown too.
                    self.js("document.getElementById('describe').click()")
                    self.assertEqual(self.violations(), [])

    def test_forced_colours_keep_every_control_seen(self):
        # As Windows' high contrast: the system's colours. Each button of the
        # bar and the controls shows its edge and its text against what is
        # around it, and axe finds nothing.
        if browser.name() == "firefox":
            self.skipTest("Firefox's remote protocol emulates no forced colours")
        cdp = self.driver.execute_cdp_cmd
        cdp("Emulation.setEmulatedMedia", {"features": [{"name": "forced-colors", "value": "active"},
                                                        {"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            self.open("mondel", "?trace&controls")
            self.assertTrue(self.js("return matchMedia('(forced-colors: active)').matches"))
            for control in ("describe", "show-controls", "control-sound"):
                with self.subTest(control=control):
                    x, y, w, h = [round(v) for v in self.rect(control)]
                    k = self.js("return devicePixelRatio")
                    width, height, rows = self.shot(int((x - 3) * k), int((y - 3) * k), int((w + 6) * k),
                                                    int((h + 6) * k))
                    around = tuple(rows[0][0:3])
                    # The top edge's row, half way along.
                    mid = int(w * k / 2) * 3
                    edge = tuple(rows[round(3 * k)][mid:mid + 3])
                    inside = {tuple(r[i:i + 3]) for r in rows[int(4 * k):-int(4 * k)] for i in range(0, len(r), 3)}
                    self.assertNotEqual(edge, around, "the edge of %s does not show" % control)
                    self.assertGreaterEqual(len(inside), 2, "the text of %s does not show" % control)
            self.assertEqual(self.violations(), [])
        finally:
            cdp("Emulation.setEmulatedMedia", {"features": []})

    def test_an_ended_program(self):
        self.open("tarvel")
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: self.status() == 0))
        self.assertEqual(self.violations(), [])


if __name__ == "__main__":
    page_support.SITE = os.path.abspath(sys.argv.pop(1))
    with open(sys.argv.pop(1)) as f:
        AXE = f.read()
    unittest.main(verbosity=2)
