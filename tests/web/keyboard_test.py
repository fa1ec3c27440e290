"""The pages by keyboard alone: Tab reaches the index's links in their
order, each with a focus that shows (the screenshot of it focused is not
the one of it unfocused); on a program's page Ctrl+F10 leaves the keys to
the page's controls, which Tab then reaches in order, each with a name and
a role (in Chromium from the accessibility tree), Enter presses them and no
key reaches the program, and Esc gives the keys back.
   keyboard_test.py SITE-FOLDER"""

import os
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import browser
import page_support
from page_support import chord, poll

FOCUSED = """const e = document.activeElement;
    return e && e !== document.body ? (e.id || e.getAttribute('href') || e.textContent) : null;"""


class KeyboardTest(page_support.PageCase):
    def skip_unfocused(self):
        if not self.js("return document.hasFocus()"):
            self.skipTest("headless Firefox's window never has the system's focus: no key reaches a focused control")

    def tab(self, shift=False):
        if shift:
            chord(self.driver, Keys.SHIFT, Keys.TAB)
        else:
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
        return self.js(FOCUSED)

    def box_shot(self):
        """The focused element's box with 6 CSS pixels around it, as shown: (its box, the RGB rows)."""
        box = self.js("""
            const r = document.activeElement.getBoundingClientRect(), k = devicePixelRatio;
            return [Math.round((r.left - 6) * k), Math.round((r.top - 6) * k),
                    Math.round((r.width + 12) * k), Math.round((r.height + 12) * k)];""")
        return box, self.shot(*box)[2]

    def assert_focus_shows(self):
        """The focused element looks otherwise than when it is not focused. Headless Firefox's window never
        has the system's focus, so nothing in it is :focus: there the focused element is only named."""
        if not self.js("return document.hasFocus()"):
            self.assertIsNotNone(self.js(FOCUSED))
            return
        box, focused = self.box_shot()
        self.js("window.refocus = document.activeElement; refocus.blur()")
        time.sleep(0.1)
        unfocused = self.shot(*box)[2]
        self.js("refocus.focus({focusVisible: true})")
        time.sleep(0.1)
        self.assertTrue(focused != unfocused, "the focus does not show on " + str(self.js(FOCUSED)))

    def names_and_roles(self, ids):
        """The role and accessible name of each element of `ids`."""
        if browser.name() == "firefox":
            return {i: self.js("""const e = document.getElementById(arguments[0]);
                return [e.localName === 'a' ? 'link' : e.localName === 'input' ? 'textbox' : 'button',
                        (e.getAttribute('aria-label') || e.textContent || e.title).trim()];""", i) for i in ids}
        cdp = self.driver.execute_cdp_cmd
        root = cdp("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        tree = cdp("Accessibility.getFullAXTree", {})["nodes"]
        found = {}
        for i in ids:
            node = cdp("DOM.querySelector", {"nodeId": root, "selector": "#" + i})["nodeId"]
            backend = cdp("DOM.describeNode", {"nodeId": node})["node"]["backendNodeId"]
            ax = [n for n in tree if n.get("backendDOMNodeId") == backend]
            found[i] = [ax[0]["role"]["value"], ax[0].get("name", {}).get("value", "")] if ax else None
        return found

    def test_tab_reaches_the_index_links_in_order_with_a_focus_that_shows(self):
        # Tall enough that all of the index shows: the screenshots are of the page unscrolled.
        self.device(1280, 1800)
        self.driver.get(self.site.url("index.html"))
        self.assertLessEqual(self.js("return document.documentElement.scrollHeight"), 1800)
        # Its links, and the snippet that scrolls, in the page's order.
        links = self.js("return [...document.querySelectorAll('a[href], [tabindex=\"0\"]')]"
                        ".map(e => e.id || e.getAttribute('href') || e.textContent)")
        self.assertGreaterEqual(len(links), 6, links)
        reached = []
        for _ in links:
            reached.append(self.tab())
            self.assert_focus_shows()
        self.assertEqual(reached, links)
        # Shift+Tab goes back the same way.
        self.assertEqual(self.tab(shift=True), links[-2])

    def test_ctrl_f10_leaves_the_keys_to_the_page_and_esc_gives_them_back(self):
        self.open("mondel")
        bar = lambda: self.js("return document.getElementById('bar').innerText")
        self.assertIn("Ctrl+F10: the keys to the page", bar())
        # While the program has the keys, Tab is its key.
        ActionChains(self.driver).send_keys(Keys.TAB).perform()
        self.assertTrue(poll(lambda: self.keys_traced() == ['key "\\x09"']), self.keys_traced())
        self.assertIsNone(self.js(FOCUSED))
        chord(self.driver, Keys.CONTROL, Keys.F10)
        self.assertIn("The keys are the page's (Tab, Enter); Esc gives them back to mondel.", bar())
        order = self.js("return [...document.querySelectorAll('#panel button, #panel a[href]')]"
                        ".filter(e => e.offsetParent !== null).map(e => e.id || e.getAttribute('href'))")
        self.assertEqual(order[0], "describe")
        self.assertEqual(self.js(FOCUSED), "describe")
        self.assert_focus_shows()
        reached = ["describe"] + [self.tab() for _ in order[1:]]
        self.assertEqual(reached, order)
        # Each with a role and a name a screen reader says.
        for element, (role, name) in self.names_and_roles([e for e in order if e != "index.html"]).items():
            self.assertIn(role, ("button", "link"), element)
            self.assertTrue(name, element + " has no name")
        # Enter presses the button that has the focus; nothing typed is the program's.
        self.skip_unfocused()
        while self.js(FOCUSED) != "describe":
            self.tab(shift=True)
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.assertTrue(poll(lambda: not self.js("return document.getElementById('described').hidden")))
        ActionChains(self.driver).send_keys("aws").perform()
        time.sleep(0.3)
        self.assertEqual(self.keys_traced(), ['key "\\x09"'])
        # Esc gives the keys back: the next keys are mondel's.
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertIsNone(self.js(FOCUSED))
        self.assertIn("Ctrl+F10: the keys to the page", bar())
        ActionChains(self.driver).send_keys("aw").perform()
        self.assertTrue(poll(lambda: self.keys_traced() == ['key "\\x09"', 'key "a"', 'key "w"']), self.keys_traced())
        self.assertIsNone(self.status())

    def test_the_on_screen_controls_are_pressed_by_keys_once_the_page_has_them(self):
        self.open("lufrin", "?trace&controls")
        chord(self.driver, Keys.CONTROL, Keys.F10)
        for _ in range(30):
            if self.js(FOCUSED) == "Esc":
                break
            self.tab()
        self.assertEqual(self.js(FOCUSED), "Esc", "Tab never reached the controls' Esc")
        self.assert_focus_shows()
        self.skip_unfocused()
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        # The control pressed Esc, which ends lufrin; the keyboard's Enter never reached it.
        self.assertTrue(poll(lambda: self.status() == 0), self.keys_traced())
        self.assertEqual(self.keys_traced(), ['key "\\x1B"'])


if __name__ == "__main__":
    page_support.SITE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
