"""A recorded session shared as a link: played on the page, its link opened in
a fresh browser profile on a server of the site's own files alone replays it
to the trace of the same script replayed as a file, on the page and
natively; a link as long as a link may be replays, a longer session is
refused with its sentence; a cut, damaged or hostile link is refused with
one sentence and the program does not start.
   share_test.py SITE-FOLDER HOST-BIN-FOLDER"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import browser
from page_support import MONDEL_KEYS, poll

SITE = HOST_BIN = None


def untimed(lines):
    return [line.split(" ", 1)[1] for line in lines]


def with_trace(link):
    """The link with ?trace beside its ?replay."""
    return link.replace("?replay#", "?replay&trace#", 1)


def moved_to(link, site):
    """The link on another server of the site."""
    return re.sub(r"^http://127\.0\.0\.1:\d+/", site.url(""), link)


class ShareTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="sestica-share-")
        # The recording's site: a copy, to put a script among its files.
        cls.folder = os.path.join(cls.work, "site")
        shutil.copytree(SITE, cls.folder)
        cls.site = browser.Site(cls.folder)
        cls.browser = browser.Browser(watchdog_seconds=400)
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

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def ended(self, driver=None, timeout=20):
        driver = driver or self.driver
        self.assertTrue(poll(lambda: driver.execute_script("return !!window.sestica && sestica.status") is not None,
                             timeout=timeout), "the program did not end")
        return driver.execute_script("return sestica.status")

    def link_of(self, script, page="mondel.html"):
        """The link the page makes of `script`."""
        self.driver.get(self.site.url(page))
        # Left only once loaded: a load cut short by the next page is a console error in Firefox.
        self.assertTrue(poll(lambda: self.js("return !!(window.sestica && sestica.share) && sestica.state") == "running",
                             timeout=20))
        return self.driver.execute_async_script(
            "const done = arguments[1];"
            "sestica.share.link(new TextEncoder().encode(arguments[0])).then(done, (e) => done('refused: ' + e.message))",
            script)

    def native(self, script_path):
        trace = os.path.join(self.work, "native.trace")
        run = subprocess.run([os.path.join(HOST_BIN, "mondel")], cwd=self.work, capture_output=True, timeout=120,
                             env=dict(os.environ, SESTICA_SCRIPT=script_path, SESTICA_TRACE=trace))
        with open(trace) as f:
            return run.returncode, f.read().splitlines()

    def test_a_session_played_and_shared_replays_from_its_link_in_a_fresh_profile(self):
        self.driver.get(self.site.url("mondel.html?record&trace"))
        self.assertTrue(poll(lambda: self.js("return !!window.sestica && sestica.frames > 0")))
        ActionChains(self.driver).send_keys(MONDEL_KEYS).perform()
        self.assertTrue(poll(lambda: any(l.endswith('"OKTAVA:"') for l in self.js("return sestica.trace"))))
        for note in "asdfghjk+a-a":
            ActionChains(self.driver).send_keys(note).perform()
            time.sleep(0.25)
        # Save session offers the link of the session so far beside the controls.
        before = [l for l in untimed(self.js("return sestica.trace")) if l.startswith("tone ")]
        self.js("sestica.captures.saveSession()")
        midway = poll(lambda: self.js("const f = document.getElementById('share-link');"
                                      "return f && document.getElementById('controls').contains(f) && f.value"))
        self.assertTrue(midway, "Save session offers no link")
        ActionChains(self.driver).send_keys("k").perform()
        time.sleep(0.25)
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), 0)
        # The ended layer offers the link of the session it saved.
        link = poll(lambda: self.js("const f = document.getElementById('share-link');"
                                    "return f && f.isConnected && document.getElementById('ended').contains(f) && f.value"))
        self.assertTrue(link, "the ended layer offers no link")
        self.assertRegex(link, r"^http://127\.0\.0\.1:\d+/mondel\.html\?replay#session=mondel\.\d+\.[A-Za-z0-9_-]+$")
        script = self.driver.execute_async_script("sestica.session().then(arguments[0])")
        played = [l for l in untimed(self.js("return sestica.trace")) if l.startswith("tone ")]
        self.assertEqual(len(played), 11, "the notes played are not all in the trace: the case proves less")
        path = os.path.join(self.folder, "session.script")
        with open(path, "w") as f:
            f.write(script)
        status, native_trace = self.native(path)
        self.assertEqual(status, 0)

        # The same script as a file of the site, replayed on the page.
        self.driver.get(self.site.url("mondel.html?trace&replay=session.script"))
        self.assertEqual(self.ended(), 0)
        file_trace = untimed(self.js("return sestica.trace"))
        self.assertEqual(file_trace, untimed(native_trace))

        # The link of the session saved midway replays it up to there, where it stops.
        self.driver.get(with_trace(midway))
        self.assertEqual(self.ended(), 0)
        midway_trace = untimed(self.js("return sestica.trace"))
        self.assertEqual([l for l in midway_trace if l.startswith("tone ")], before)
        self.assertEqual(midway_trace[-1], "stop")

        # The link, in a fresh profile, on a server of the site's own files alone.
        pristine = os.path.join(self.work, "pristine")
        shutil.copytree(SITE, pristine)
        other_site = browser.Site(pristine)
        other = browser.Browser(watchdog_seconds=120)
        try:
            other.driver.get(with_trace(moved_to(link, other_site)))
            self.assertEqual(self.ended(other.driver), 0)
            self.assertEqual(untimed(other.driver.execute_script("return sestica.trace")), file_trace)
        finally:
            other.close()
            other_site.close()

    def test_a_link_as_long_as_a_link_may_be_replays_and_a_longer_session_is_refused(self):
        # Lines no deflate shrinks much: comments of random letters.
        make = ("const n = arguments[0], a = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';"
                "let seed = 12345, lines = ['clock 1994-03-05 10:08:42.00'];"
                "for (let size = 0; size < n;) { let l = '# ';"
                "  for (let i = 0; i < 76; i++) { seed = (seed * 48271) % 2147483647;"
                "    l += a[seed % 62]; }"
                "  lines.push(l); size += l.length + 1; }"
                "lines.push('at 0.5 stop'); return lines.join('\\n') + '\\n';")
        self.driver.get(self.site.url("lufrin.html"))
        longest = poll(lambda: self.js("return window.sestica && sestica.share && sestica.share.longestLink"))
        self.assertTrue(longest)
        fits = self.js(make, int(longest * 0.93))
        link = self.link_of(fits, "lufrin.html")
        self.assertFalse(link.startswith("refused"), link)
        self.assertGreater(len(link), longest * 0.9, "the link is not near the longest: the case proves little")
        self.assertLessEqual(len(link), longest)
        self.driver.get(with_trace(link))
        self.assertEqual(self.ended(), 0)
        self.assertEqual(untimed(self.js("return sestica.trace"))[-1], "stop")

        too_long = self.js(make, int(longest * 1.03))
        said = self.link_of(too_long, "lufrin.html")
        self.assertRegex(said, r"^refused: this session is too long for a link \((\d+) characters, at most %d\): "
                               r"share its script file instead$" % longest)
        self.assertGreater(int(re.search(r"\((\d+)", said).group(1)), longest)
        # Where a saved session would offer its link, the page says so and names the file.
        shown = self.driver.execute_async_script(
            "sestica.share.offer(new Blob([arguments[0]]), 'lufrin_004.script')"
            ".then(() => arguments[1](document.getElementById('share').textContent))", too_long)
        self.assertRegex(shown, r"^No link: this session is too long for a link \(\d+ characters, at most %d\): "
                                r"share its script file instead \(lufrin_004\.script\)\.$" % longest)

    def test_a_cut_damaged_or_hostile_link_is_refused_with_one_sentence(self):
        good = self.link_of("clock 1994-03-05 10:08:42.00\nat 0.3 type \"%s\"\nat 0.6 key a\nat 1 key Esc\n"
                            % MONDEL_KEYS)
        head, data = good.split("#session=")
        name, count, payload = data.split(".")
        self.assertEqual(int(count), len(payload))
        # The good link itself replays: the others differ from it in one way each.
        self.driver.get(with_trace(good))
        self.assertEqual(self.ended(), 0)

        bomb = self.link_of("#" * (6 << 20) + "\n")  # 6 MiB unpacked from a few kB
        self.assertFalse(bomb.startswith("refused"), bomb[:200])
        flipped = payload[:2] + ("A" if payload[2] != "A" else "B") + payload[3:]  # in the CRC's bytes
        tarvel = head.replace("/mondel.html", "/tarvel.html")
        hostile_script = self.link_of("at 0.2 key <img/src=x/onerror=window.injected=1>\n")
        cases = (
            ("cut", head + "#session=mondel.%s.%s" % (count, payload[:-7]),
             "the link is cut short: it holds %d of its session's %s characters" % (len(payload) - 7, count)),
            ("cut in its name", head + "#session=mon", "the link is damaged: its session is not written as a link's"),
            ("a character changed", head + "#session=mondel.%s.%s" % (count, flipped),
             "the link is damaged: its session is not the one it was made of"),
            ("characters added", head + "#session=mondel.%s.%s" % (count, payload + "AAAA"),
             "the link is damaged: its session has more characters than it says"),
            ("characters no link has", head + "#session=mondel.%s.%s" % (count, payload[:-1] + "!"),
             "the link is damaged: its session holds characters no link has"),
            ("another program's", tarvel + "#session=mondel.%s.%s" % (count, payload),
             "the link holds a session of mondel, not of tarvel"),
            ("a markup for a name", head + "#session=<b>x</b>.1.A",
             "the link is damaged: its session is not written as a link's"),
            ("longer than a link can be", head + "#session=mondel.999999999.AAAA",
             "the link is longer than a link of this site can be"),
            ("unpacking without end", bomb, "the link's session unpacks to more than 4 MiB"),
            ("a script line no script has", hostile_script,
             'line 1 of the link\'s session is wrong: no key "<img/src=x/onerror=window.injected=1>"'),
        )
        for what, link, why in cases:
            with self.subTest(what):
                program = "tarvel" if "/tarvel.html" in link else "mondel"
                # From another page: the same page's link loads it anew only where its session changes.
                self.driver.get("about:blank")
                self.driver.get(with_trace(link))
                self.assertEqual(self.ended(), 2)
                self.assertEqual(self.js("return sestica.frames"), 0)
                shown = self.js("return document.getElementById('ended').hidden ? null :"
                                "document.getElementById('ended-text').textContent")
                self.assertEqual(shown, "%s did not start: %s." % (program, why))
                self.assertIsNone(self.js("return window.injected || document.querySelector('#ended img')"))

    def test_a_link_put_in_the_address_of_a_page_showing_another_starts_it_on_its_session(self):
        first = self.link_of("at 0.3 type \"%s\"\nat 0.6 key a\nat 1 key Esc\n" % MONDEL_KEYS)
        second = self.link_of("at 0.3 type \"%s\"\nat 0.6 key k\nat 1 key Esc\n" % MONDEL_KEYS)
        self.driver.get(with_trace(first))
        self.assertEqual(self.ended(), 0)
        self.assertIn("tone 523 14", untimed(self.js("return sestica.trace")))
        self.js("window.before = true; location.hash = arguments[0]", second.split("#", 1)[1])
        self.assertTrue(poll(lambda: self.js("return !window.before && !!window.sestica && sestica.status === 0"),
                             timeout=20), "the page did not start again on the new session")
        tones = [l for l in untimed(self.js("return sestica.trace")) if l.startswith("tone ")]
        self.assertEqual(tones, ["tone 1047 14"])


if __name__ == "__main__":
    SITE = os.path.abspath(sys.argv.pop(1))
    HOST_BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
