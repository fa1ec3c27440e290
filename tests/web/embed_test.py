"""A program inside another page's frame: a host page on another origin sees
tarvel start, pauses it, saves its picture through the page's API (the
native capture of the same frame) and ends it with status 0, and a host of
another origin than the one named gets nothing; the index's snippet, pasted
into a page, embeds a program that starts; a page of the same origin drives
it through window.sestica and keeps the site offline, one of another origin
registers no service worker; the embedded page is the picture alone, the
largest 4:3, sharp, the controls on request, a note asking for the key that
starts the sound.
   embed_test.py SITE-FOLDER HOST-BIN-FOLDER"""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains

import browser
import page_support
from page_support import poll

SITE = HOST_BIN = None

# A host page: the frame, every message of the program's kept in `got`,
# and call(NAME, ARGS), a Promise of the call's reply.
HOST = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>host</title><link rel="icon" href="data:,"></head>
<body style="margin: 0">
<script>
window.got = [];
addEventListener("message", (e) => {
  if (e.data && e.data.sestica) got.push(Object.assign({ origin: e.origin }, e.data));
});
let next = 0;
window.call = (name, args) => new Promise((resolve) => {
  const id = ++next, frame = document.querySelector("iframe");
  addEventListener("message", function on(e) {
    if (e.data && e.data.sestica === "reply" && e.data.id === id) {
      removeEventListener("message", on);
      resolve(e.data);
    }
  });
  frame.contentWindow.postMessage(Object.assign({ sestica: name, id: id }, args || {}), new URL(frame.src).origin);
});
</script>
%s
</body></html>
"""


def frame(src, width=640, height=480):
    return '<iframe src="%s" width="%d" height="%d" style="border: 0; display: block" allow="fullscreen; autoplay">' \
           '</iframe>' % (src, width, height)


class HostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="sestica-embed-")
        # The site (a copy, to hold a host page of its own origin too) and a host of another origin.
        cls.folder = os.path.join(cls.work, "site")
        shutil.copytree(SITE, cls.folder)
        with open(os.path.join(cls.folder, "blank.html"), "w") as f:
            f.write('<!doctype html><html lang="en"><head><title>blank</title><link rel="icon" href="data:,"></head></html>')
        cls.site = browser.Site(cls.folder)
        cls.hosts = os.path.join(cls.work, "hosts")
        os.makedirs(cls.hosts)
        cls.host = browser.Site(cls.hosts)
        cls.browser = browser.Browser(watchdog_seconds=300)
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.site.close()
        cls.host.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.driver.get_log("browser")
        self.allowed_errors = ()

    def tearDown(self):
        errors = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        errors = [e for e in errors if not any(a in e for a in self.allowed_errors)]
        self.assertEqual(errors, [], "console errors")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def host_page(self, body, name="host.html", folder=None):
        """A host page holding `body`, opened: on the other origin, or in `folder`'s. Each test's has a name
        of its own, so that none comes from the browser's cache."""
        with open(os.path.join(folder or self.hosts, name), "w") as f:
            f.write(HOST % body)
        self.driver.get((self.site if folder else self.host).url(name))

    def call(self, name, **args):
        return self.driver.execute_async_script("call(arguments[0], arguments[1]).then(arguments[2])", name, args)

    def events(self, name):
        return [m for m in self.js("return got") if m["sestica"] == "event" and m["event"] == name]

    def registrations(self):
        """How many service workers the site's origin has, asked on a page of it that runs nothing."""
        self.driver.get(self.site.url("blank.html"))
        return self.driver.execute_async_script("navigator.serviceWorker.getRegistrations()"
                                                ".then((r) => arguments[0](r.length))")

    def test_a_host_of_another_origin_sees_tarvel_start_saves_its_picture_and_ends_it(self):
        origin = self.host.url("")[:-1]
        self.host_page(frame(self.site.url("tarvel.html?embed&host=" + origin)))
        self.assertTrue(poll(lambda: self.events("started"), timeout=20), "no started event")
        (started,) = self.events("started")
        self.assertEqual((started["program"], started["origin"]), ("tarvel", self.site.url("")[:-1]))
        state = self.call("state")
        self.assertTrue(state["ok"], state)
        self.assertEqual((state["value"]["state"], state["value"]["status"]), ("running", None))

        # Paused, the frame stays: both pictures are of it.
        self.assertTrue(self.call("pause", paused=True)["ok"])
        self.assertTrue(self.call("state")["value"]["paused"])
        pictures = self.driver.execute_async_script("""
            const done = arguments[0];
            const bytes = (r) => r.ok ? r.value.arrayBuffer().then((b) => {
              let s = ""; for (const c of new Uint8Array(b)) s += String.fromCharCode(c); return btoa(s); }) : r.error;
            Promise.all([call("picture"), call("picture", { raw: true })].map((p) => p.then(bytes))).then(done);""")
        paths = []
        for name, data in zip(("picture", "raw"), pictures):
            path = os.path.join(self.work, name + ".png")
            with open(path, "wb") as f:
                f.write(base64.b64decode(data))
            paths.append(path)
        picture, raw = paths
        native = os.path.join(self.work, "native.png")
        subprocess.run([os.path.join(HOST_BIN, "sestica-picture"), "capture", raw, native], check=True)
        same = subprocess.run([os.path.join(HOST_BIN, "sestica-picture"), "same", native, picture],
                              capture_output=True, text=True)
        self.assertEqual(same.returncode, 0, same.stderr)
        with open(picture, "rb") as f:
            head = f.read(24)
        self.assertEqual((int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")), (1280, 960))

        # The sound's switch and level, and a call that is none.
        self.assertTrue(self.call("mute", muted=True)["ok"])
        self.assertTrue(self.call("volume", volume=60)["ok"])
        self.assertEqual([self.call("state")["value"][k] for k in ("muted", "volume")], [True, 60])
        self.assertEqual(self.call("volume", volume="loud")["error"], "volume takes a number")
        self.assertEqual(self.call("explode")["error"], 'there is no call "explode"')

        ended = self.call("end")
        self.assertEqual((ended["ok"], ended["value"]), (True, 0), ended)
        self.assertEqual([e["status"] for e in self.events("ended")], [0])
        self.assertEqual(self.events("illegalFunctionCall"), [])
        # Once ended there is no picture to save, and the page says why.
        after = self.call("picture")
        self.assertEqual((after["ok"], after["error"]), (False, "there is no picture: tarvel is not running"))
        # Started again, it runs anew and says so; its session is kept only when asked.
        self.assertTrue(self.call("start")["ok"])
        self.assertTrue(poll(lambda: len(self.events("started")) == 2, timeout=20), "no second started event")
        self.assertEqual(self.call("state")["value"]["status"], None)
        self.assertEqual(self.call("session")["error"], "the session is not recorded: start it with record")
        self.assertTrue(self.call("record")["ok"])
        self.assertTrue(poll(lambda: len(self.events("started")) == 3, timeout=20), "no third started event")
        session = self.call("session")["value"]
        self.assertTrue(session.startswith("clock ") and session.endswith(" stop\n"), session)
        link = self.call("link")["value"]
        self.assertRegex(link, r"^%s/tarvel\.html\?replay#session=tarvel\.\d+\.[A-Za-z0-9_-]+$" % self.site.url("")[:-1])
        # A frame of another origin keeps no copy of the site (this class's browser has not yet opened a
        # page that keeps one: the same origin's test runs after this one).
        self.assertEqual(self.registrations(), 0)

    def test_a_host_of_another_origin_than_the_one_named_gets_nothing(self):
        # Firefox says on the console that the events for the named host do not reach this one.
        self.allowed_errors = ("does not match the recipient window",)
        self.host_page(frame(self.site.url("tarvel.html?embed&host=http://example.org")), "other.html")
        # A call of its own gets no reply, where the named host's gets one at once (above).
        time.sleep(2)
        answer = self.driver.execute_async_script(
            "const done = arguments[0]; call('state').then(done); setTimeout(() => done('no reply'), 3000);")
        self.assertEqual(answer, "no reply")
        self.assertEqual(self.js("return got"), [])

    def test_an_illegal_function_call_is_an_event_before_the_end(self):
        self.host_page(frame(self.site.url("tarvel.html?embed&video-memory=64")), "illegal.html")
        self.assertTrue(poll(lambda: self.events("ended"), timeout=20), "no ended event")
        kinds = [m["event"] for m in self.js("return got") if m["sestica"] == "event"]
        self.assertEqual(kinds, ["started", "illegalFunctionCall", "ended"])
        self.assertEqual(self.events("illegalFunctionCall")[0]["text"], "Illegal function call")
        self.assertEqual(self.events("ended")[0]["status"], 5)

    def test_a_page_that_cannot_run_its_program_says_why_in_an_event(self):
        # A site of its own, which no service worker keeps, without lufrin's wasm.
        broken = os.path.join(self.work, "broken")
        shutil.copytree(SITE, broken)
        os.remove(os.path.join(broken, "lufrin.wasm"))
        site = browser.Site(broken)
        self.allowed_errors = ("lufrin.wasm",)
        try:
            self.host_page(frame(site.url("lufrin.html?embed")), "failed.html")
            self.assertTrue(poll(lambda: self.events("failed"), timeout=20), "no failed event")
            self.assertEqual(self.events("failed")[0]["text"],
                             "lufrin cannot start: its file lufrin.wasm is missing on the server (404).")
            self.assertEqual(self.events("started"), [])
        finally:
            site.close()

    def test_the_index_snippet_pasted_into_a_page_embeds_a_program_that_starts(self):
        self.driver.get(self.site.url("index.html"))
        snippet = self.js("return document.getElementById('embed-snippet').textContent")
        self.assertIn('src="%s"' % self.site.url("tarvel.html?embed"), snippet)
        self.assertIn('allow="fullscreen; autoplay"', snippet)
        self.host_page(snippet, "snippet.html")
        self.assertTrue(poll(lambda: self.events("started"), timeout=20), "the snippet's program did not start")
        # With no host named, the parent's calls are taken.
        self.assertEqual(self.call("end")["value"], 0)

    def test_a_page_of_the_same_origin_drives_it_on_window_sestica_and_keeps_the_site(self):
        self.host_page(frame("mondel.html?embed&record&trace"), "same.html", self.folder)
        mondel = "document.querySelector('iframe').contentWindow.sestica"
        self.assertTrue(poll(lambda: self.js("return %s && %s.state" % (mondel, mondel)) == "running", timeout=20))
        self.js("document.querySelector('iframe').focus()")
        ActionChains(self.driver).send_keys(page_support.MONDEL_KEYS + "a").perform()
        self.assertTrue(poll(lambda: any(l.endswith('tone 523 14') for l in self.js("return %s.trace" % mondel))))
        self.js("%s.setMuted(true); %s.setVolume(60)" % (mondel, mondel))
        self.assertEqual(self.js("return [%s.muted, %s.volume]" % (mondel, mondel)), [True, 60])
        link = self.driver.execute_async_script("%s.link().then(arguments[0])" % mondel)
        self.assertRegex(link, r"/mondel\.html\?replay#session=mondel\.\d+\.")
        status = self.driver.execute_async_script("%s.end().then(arguments[0])" % mondel)
        self.assertEqual(status, 0)
        session = self.driver.execute_async_script("%s.session().then(arguments[0])" % mondel)
        self.assertTrue(session.startswith("clock ") and session.endswith(" stop\n"), session)
        # Framed by its own origin, the page keeps the site for use offline.
        self.assertTrue(poll(lambda: self.js("return %s.offline.ready" % mondel), timeout=30), "the site was not kept")
        self.assertEqual(self.registrations(), 1)


class EmbeddedPageTest(page_support.PageCase):
    def test_the_embedded_page_is_the_picture_alone_sharp_at_four_thirds(self):
        # Wider than 4:3, and taller than 480: the picture is the frame's height.
        self.device(1001, 701)
        self.open("lufrin", "?embed")
        p = self.js("return sestica.placement")
        self.assertEqual((p["stageW"], p["stageH"]), (1001, 701), "the stage is not the whole frame")
        self.assertEqual((p["h"], p["y"]), (701, 0))
        self.assertAlmostEqual(p["w"], 701 * 4 / 3, delta=0.5)
        self.assertLessEqual(abs(2 * p["x"] + p["w"] - 1001), 1, "the picture is not in the middle")
        self.assertFalse(self.driver.find_element("id", "panel").is_displayed())
        hint = self.driver.find_element("id", "embed-hint")
        self.assertTrue(hint.is_displayed())
        self.assertEqual(hint.text, "Sound starts with the first key or click.")
        self.assert_sharp()
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: self.js("return sestica.sounding()")), "no sound after a key")
        self.assertTrue(poll(lambda: not hint.is_displayed()), "the note stays once the sound starts")

    def test_the_controls_show_on_request(self):
        self.device(900, 500)
        self.open("lufrin", "?embed&controls")
        self.assertTrue(self.driver.find_element("id", "panel").is_displayed())
        self.assertTrue(self.driver.find_element("id", "control-keys").is_displayed())
        self.open("lufrin", "?embed")
        self.assertFalse(self.driver.find_element("id", "panel").is_displayed())
        self.js("sestica.showControls(true)")
        self.assertTrue(poll(lambda: self.driver.find_element("id", "control-keys").is_displayed()))


if __name__ == "__main__":
    SITE = os.path.abspath(sys.argv.pop(1))
    HOST_BIN = os.path.abspath(sys.argv.pop(1))
    page_support.SITE = SITE
    unittest.main(verbosity=2)
