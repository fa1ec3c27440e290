"""axe-core's WCAG 2.2 A and AA checks on the index and the six pages, with
the controls hidden and shown, at a desktop's size and a phone's, and on
an ended program's layer: no violation anywhere.
   axe_test.py SITE-FOLDER AXE-SCRIPT"""

import os
import sys
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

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
