"""What the page tests share: one headless Chromium for a test class, the
site served beside it, and the ways to look at a page: its trace, its
picture as shown (a screenshot through the DevTools protocol, checked
against the mode's pixels), taps of a finger, device sizes."""

import base64
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

import browser
import png

SITE = None
MONDEL_KEYS = "awsedftgyhujk-+"  # C, C#, D, ... C2, octave down, octave up


def poll(condition, timeout=10.0, step=0.05):
    """condition() until it is true, or its last value after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def chord(driver, *keys):
    """The last of `keys` pressed in `driver`'s page while the ones before it are held."""
    chain = ActionChains(driver)
    for k in keys[:-1]:
        chain.key_down(k)
    chain.send_keys(keys[-1])
    for k in reversed(keys[:-1]):
        chain.key_up(k)
    chain.perform()


class PageCase(unittest.TestCase):
    # Console errors a test expects (a missing file's 404), else none.
    allowed_errors = ()

    @classmethod
    def setUpClass(cls):
        cls.site = browser.Site(SITE)
        cls.browser = browser.Browser(watchdog_seconds=600)
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.site.close()

    def setUp(self):
        self.driver.get_log("browser")  # what earlier tests left
        self.allowed_errors = ()

    def tearDown(self):
        errors = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        errors = [e for e in errors if not any(a in e for a in self.allowed_errors)]
        self.assertEqual(errors, [], "console errors")
        self.device()

    # ------------------------------------------------------------ the device

    def device(self, width=None, height=None, ratio=1, touch=False):
        """The viewport as a device of width x height CSS pixels at `ratio` device pixels each, with touch
        or not; no arguments: the browser's own window again. Takes effect for the next page opened."""
        cdp = self.driver.execute_cdp_cmd
        if width is None:
            cdp("Emulation.clearDeviceMetricsOverride", {})
        else:
            cdp("Emulation.setDeviceMetricsOverride",
                {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch})
        cdp("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})

    # ------------------------------------------------------------ the page

    def js(self, script, *args):
        return self.driver.execute_script("const canvas = document.getElementById('screen');\n" + script, *args)

    def open(self, program, query="?trace"):
        self.driver.get(self.site.url(program + ".html" + query))
        self.assertTrue(poll(lambda: self.js("return window.sestica && sestica.frames > 0")),
                        program + " showed no picture")
        self.picture = self.driver.find_element(By.ID, "view")

    def status(self):
        return self.js("return sestica.status")

    def trace(self, prefix):
        return self.js("return sestica.trace.filter(l => l.split(' ').slice(1).join(' ').startsWith(arguments[0]))",
                       prefix)

    def keys_traced(self):
        """The key texts the program took, in order, without their times."""
        return [line.split(" ", 1)[1] for line in self.trace("key ")]

    def rect(self, element_id):
        """An element's box in CSS pixels: [left, top, width, height]."""
        return self.js("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                       "return [r.left, r.top, r.width, r.height];", element_id)

    def picture_rect(self):
        """Where the picture shows, in CSS pixels: [left, top, width, height]."""
        return self.js("""
            const p = sestica.placement, r = document.getElementById('stage').getBoundingClientRect();
            const k = devicePixelRatio;
            return [r.left + p.x / k, r.top + p.y / k, p.w / k, p.h / k];""")

    # ------------------------------------------------------------ a finger

    def tap_at(self, x, y, hold=0.05):
        """A finger down at (x, y) CSS pixels of the page and up again."""
        if browser.name() == "firefox":
            self.driver.tap(x, y, hold)
            return
        cdp = self.driver.execute_cdp_cmd
        cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        time.sleep(hold)
        cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def tap(self, element):
        """A finger on the middle of `element` (a WebElement or a CSS selector)."""
        if isinstance(element, str):
            element = self.driver.find_element(By.CSS_SELECTOR, element)
        x, y = self.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
            element)
        self.tap_at(x, y)

    def tap_picture(self, fx=0.5, fy=0.5):
        """A finger on the picture, at fractions fx, fy of its width and height."""
        left, top, width, height = self.picture_rect()
        self.tap_at(left + width * fx, top + height * fy)

    def tap_key(self, code, label=None):
        """A finger on the control that presses key `code` (and shows `label`, if given)."""
        keys = self.driver.find_elements(By.CSS_SELECTOR, "#control-keys button")
        for k in keys:
            if k.get_attribute("data-code") == code and (label is None or k.text.split("\n")[0] == label):
                self.tap(k)
                return
        self.fail("no control for %s %s" % (code, label))

    # ------------------------------------------------------------ the picture as shown

    def screen_pixels(self):
        """The mode's pixels (#screen): width, height and a flat RGBA list."""
        # As base64: a list of a million numbers is slow to hand over, in Firefox most.
        width, height, data = self.js("""
            const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let text = '';
            for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [canvas.width, canvas.height, btoa(text)];""")
        return width, height, list(base64.b64decode(data))

    def shot(self, x, y, width, height):
        """The page as shown, device pixels x, y, width, height of it: (width, height, RGB rows)."""
        k = self.js("return devicePixelRatio")
        got = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {"x": x / k, "y": y / k, "width": width / k, "height": height / k, "scale": 1}})
        return png.read(base64.b64decode(got["data"]))

    def assert_sharp(self, band=24):
        """The shown picture, in a band across its middle and one down it, against the mode's pixels: a
        shown pixel whose filter reads one mode pixel alone has exactly its colour; one on a mode pixel's
        edge lies between the colours of the mode pixels around it (in Firefox, where it filters, all but
        one shown pixel in a hundred). With whole multiples every shown pixel is its mode pixel's. A picture still, as lufrin's or a piano's, is needed."""
        # What the page placed last is drawn at its next frames.
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
        p = self.js("return sestica.placement")
        fw, fh, frame = self.screen_pixels()

        def sources(out, size, count, prescale):
            # The first and last mode pixel the filter of output `out` (of `size`) reads.
            if p["direct"]:
                return (out * count) // size, (out * count) // size
            k = prescale // count
            c = (out + 0.5) * prescale / size - 0.5
            lo = max(0, int((c - 0.02) // 1))
            hi = min(prescale - 1, -int((-(c + 0.02)) // 1))
            return lo // k, hi // k

        def colour(u, v):
            i = 4 * (v * fw + u)
            return tuple(frame[i:i + 3])

        bands = [(p["x"], p["y"] + p["h"] // 2 - band // 2, p["w"], band),
                 (p["x"] + p["w"] // 2 - band // 2, p["y"], band, p["h"])]
        for bx, by, bw, bh in bands:
            width, height, rows = self.shot(bx, by, bw, bh)
            self.assertEqual((width, height), (bw, bh), "the screenshot is not in device pixels")
            exact = wrong = blurred = 0
            seen = set()

            def mixes(got, us, vs):
                # Whether `got` lies between the colours of the mode pixels us x vs, within 1.
                around = [colour(min(max(u, 0), fw - 1), min(max(v, 0), fh - 1)) for u in us for v in vs]
                return all(min(c[i] for c in around) - 1 <= got[i] <= max(c[i] for c in around) + 1 for i in range(3))

            for Y in range(height):
                v0, v1 = sources(by - p["y"] + Y, p["h"], fh, p["prescaleH"])
                for X in range(width):
                    u0, u1 = sources(bx - p["x"] + X, p["w"], fw, p["prescaleW"])
                    got = tuple(rows[Y][3 * X:3 * X + 3])
                    if u0 == u1 and v0 == v1:
                        exact += 1
                        seen.add(colour(u0, v0))
                        bad = got != colour(u0, v0)
                        wrong += bad
                    else:
                        bad = not mixes(got, (u0, u1), (v0, v1))
                        blurred += bad
            self.assertGreaterEqual(len(seen), 2, "the band shows one colour only: it proves nothing")
            if browser.name() == "firefox" and not p["direct"]:
                # Firefox's filter of a picture brought down reaches further
                # than two mode pixels on some edges: one shown pixel in a
                # hundred at most may mix more than its own.
                self.assertLessEqual(wrong + blurred, width * height // 100, "%d of %d shown pixels mix more than "
                                     "the mode pixels under them" % (wrong + blurred, width * height))
            else:
                self.assertEqual(wrong, 0, "%d of %d shown pixels differ from their mode pixel" % (wrong, exact))
                self.assertEqual(blurred, 0, "%d shown pixels mix more than the mode pixels beside them" % blurred)
            if p["direct"]:
                self.assertEqual(exact, width * height)
            else:
                self.assertGreater(exact, width * height // 5)
