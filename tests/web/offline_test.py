"""The site installed and offline, in headless Chromium: after one visit every
page starts and runs with the server gone and the network cut; a new build
(one .wasm changed, the service worker made again) is taken up once online,
while a page opened before it keeps its own build whole; a site that cannot
be kept (a file missing, no room) says why and keeps it on a try again.
   offline_test.py SITE-FOLDER CMAKE SITE-SOURCE-FOLDER"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import browser
from page_support import poll

SITE = CMAKE = SOURCE = None
PROGRAMS = ["tarvel", "quimbo", "mondel", "lufrin", "serpak", "gindle"]
MONDEL_KEYS = "awsedftgyhujk-+"

# How each program is seen to run: what is done, and that it then ends as
# its program ends (status 0).
RUNS = {
    "tarvel": [("key", "a")],
    "quimbo": [("key", "a"), ("key", Keys.ESCAPE)],
    "mondel": [("key", MONDEL_KEYS), ("key", "a"), ("key", Keys.ESCAPE)],
    "lufrin": [("key", "x"), ("wait", 0.5), ("key", Keys.ESCAPE)],
    "serpak": [("wait", 1.3), ("key", "a")],
    "gindle": [("wait", 0.3), ("key", "a")],
}


def make_service_worker(folder):
    """The site's service worker written again for what `folder` holds now, as the build writes it."""
    with open(os.path.join(folder, "sw.js")) as f:
        files = json.loads(re.search(r"^const FILES = (\[.*\]);$", f.read(), re.M).group(1))
    subprocess.run([CMAKE, "-DSITE=" + folder, "-DFILES=" + ",".join(files),
                    "-DTEMPLATE=" + os.path.join(SOURCE, "sw.js.in"), "-P",
                    os.path.join(SOURCE, "service_worker.cmake")], check=True)


def bytes_of(folder):
    """The bytes of every file the service worker keeps."""
    with open(os.path.join(folder, "sw.js")) as f:
        files = json.loads(re.search(r"^const FILES = (\[.*\]);$", f.read(), re.M).group(1))
    return sum(os.path.getsize(os.path.join(folder, name)) for name in files)


def version_of(folder):
    with open(os.path.join(folder, "sw.js")) as f:
        return re.search(r'^const VERSION = "([0-9a-f]+)";$', f.read(), re.M).group(1)


class OfflineTest(unittest.TestCase):
    def setUp(self):
        # A copy of the site, so that a test can change it, served at a port
        # (an origin) of its own, in a browser with a fresh profile.
        self.work = tempfile.mkdtemp(prefix="sestica-offline-")
        self.folder = os.path.join(self.work, "site")
        shutil.copytree(SITE, self.folder)
        self.site = browser.Site(self.folder)
        self.browser = browser.Browser(watchdog_seconds=240)
        self.driver = self.browser.driver
        self.served = True

    def tearDown(self):
        self.browser.close()
        if self.served:
            self.site.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_ready(self, version=None):
        """The page says the site is kept offline, in `version` when given."""
        ready = poll(lambda: self.js("return !!(window.sestica && sestica.offline && sestica.offline.ready) && "
                                     "sestica.offline.version"), timeout=20)
        if version:
            ready = poll(lambda: self.js("return sestica.offline.version") == version, timeout=20)
        self.assertTrue(ready, "the site was not kept offline")

    def cut_network(self):
        """The server gone and the browser's network cut."""
        self.site.close()
        self.served = False
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})

    def runs(self, program):
        """`program`'s page starts, shows its picture, takes its keys and ends as the program does."""
        self.driver.get(self.site.url(program + ".html?trace"))
        self.assertTrue(poll(lambda: self.js("return !!window.sestica && sestica.frames > 0")),
                        program + " showed no picture")
        self.assertIsNone(self.js("return sestica.status"))
        for action in RUNS[program]:
            if action[0] == "key":
                ActionChains(self.driver).send_keys(action[1]).perform()
            else:
                time.sleep(action[1])
        self.assertTrue(poll(lambda: self.js("return sestica.status") == 0, timeout=5), program + " did not end")

    def wasm_digest(self, name):
        """SHA-256 of `name` as this page fetches it."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => crypto.subtle.digest('SHA-256', b))
              .then(d => done([...new Uint8Array(d)].map(x => x.toString(16).padStart(2, '0')).join('')))
              .catch(e => done('failed: ' + e));""", name)

    # ------------------------------------------------------------ tests

    def test_a_site_that_cannot_be_kept_says_why_and_keeps_it_on_a_try_again(self):
        kept = os.path.join(self.work, "serpak.wasm")
        wasm = os.path.join(self.folder, "serpak.wasm")
        megabytes = "%.1f MB" % (bytes_of(self.folder) / 1e6)
        cdp = self.driver.execute_cdp_cmd

        def quota(site, size):
            origin = site.url("")[:-1]
            cdp("Storage.overrideQuotaForOrigin", {"origin": origin, **({"quotaSize": size} if size else {})})

        # (what keeps the site from the browser, what the index says then, what undoes it)
        cases = [
            ("a file missing", lambda site: shutil.move(wasm, kept),
             "The site cannot be kept for use offline: its file serpak.wasm is missing on the server (404).",
             lambda site: shutil.move(kept, wasm)),
            ("no room", lambda site: quota(site, 1000000),
             "The site cannot be kept for use offline: it needs %s and this browser leaves it" % megabytes,
             lambda site: quota(site, None)),
        ]
        for name, harm, said, undo in cases:
            with self.subTest(case=name):
                if name == "no room" and browser.name() == "firefox":
                    self.skipTest("Firefox sets storage limits only as it starts, and none below 10 MB a site")
                # A site of its own origin for each case, so that nothing is kept from the one before.
                site = browser.Site(self.folder)
                try:
                    harm(site)
                    self.driver.get(site.url("index.html"))
                    text = lambda: self.js("return document.getElementById('offline').textContent")
                    self.assertTrue(poll(lambda: text().startswith(said), timeout=20), text())
                    self.assertFalse(self.js("return sestica.offline.ready"))
                    undo(site)
                    self.driver.find_element(By.ID, "offline-again").click()
                    self.assertTrue(poll(lambda: text().startswith("Ready offline"), timeout=20), text())
                    self.assertEqual(self.js("return sestica.offline.version"), version_of(self.folder))
                finally:
                    if os.path.exists(kept):
                        shutil.move(kept, wasm)
                    site.close()

    def test_the_site_is_installable(self):
        self.driver.get(self.site.url("index.html"))
        self.wait_ready()
        if browser.name() == "firefox":
            # Firefox installs no site: the manifest the index links, as it is served.
            manifest = self.driver.execute_async_script("""
                const done = arguments[0];
                fetch(document.querySelector('link[rel=manifest]').href)
                    .then(r => r.text()).then(data => done({errors: [], data}), e => done({errors: [String(e)]}));""")
        else:
            manifest = self.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest.get("errors"), [], manifest)
        parsed = json.loads(manifest["data"])
        self.assertEqual(parsed["display"], "standalone")
        self.assertEqual(parsed["start_url"], "index.html")
        sizes = {icon["sizes"] for icon in parsed["icons"]}
        self.assertTrue({"192x192", "512x512"} <= sizes, sizes)
        self.assertEqual([s["url"] for s in parsed["shortcuts"]], [p + ".html" for p in PROGRAMS])
        # Every icon the manifest and the pages name is a PNG of its size.
        for path, size in [(i["src"], i["sizes"]) for i in parsed["icons"]] + \
                          [(s["icons"][0]["src"], s["icons"][0]["sizes"]) for s in parsed["shortcuts"]]:
            with open(os.path.join(self.folder, path), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", path)
            self.assertEqual("%dx%d" % (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")),
                             size, path)

    def test_after_one_visit_every_page_starts_and_runs_with_no_network(self):
        self.driver.get(self.site.url("index.html"))
        self.wait_ready(version_of(self.folder))
        said = self.js("return document.getElementById('offline').textContent")
        self.assertIn("Ready offline", said)
        self.runs("tarvel")
        self.cut_network()
        self.assertFalse(self.js("return navigator.onLine"))
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.runs(program)
        self.driver.get(self.site.url("index.html"))
        self.assertEqual(self.js("return document.querySelectorAll('.programs img').length"), 6)
        self.assertTrue(self.js("return [...document.images].every(i => i.complete && i.naturalWidth > 0)"),
                        "a picture of the index is missing offline")

    def test_a_new_build_is_taken_up_online_and_no_page_mixes_two_builds(self):
        old_version = version_of(self.folder)
        with open(os.path.join(self.folder, "tarvel.wasm"), "rb") as f:
            old_wasm = hashlib.sha256(f.read()).hexdigest()
        self.driver.get(self.site.url("index.html"))
        self.wait_ready(old_version)
        self.driver.get(self.site.url("tarvel.html"))
        self.assertTrue(poll(lambda: self.js("return sestica.frames > 0")))
        first_tab = self.driver.current_window_handle

        # The new build: tarvel.html now runs quimbo's program (its .wasm
        # and the .js that loads it), which a key does not end.
        with open(os.path.join(self.folder, "quimbo.js")) as f:
            script = f.read()
        with open(os.path.join(self.folder, "tarvel.js"), "w") as f:
            f.write(script.replace("quimbo.wasm", "tarvel.wasm"))
        shutil.copyfile(os.path.join(self.folder, "quimbo.wasm"), os.path.join(self.folder, "tarvel.wasm"))
        make_service_worker(self.folder)
        new_version = version_of(self.folder)
        self.assertNotEqual(new_version, old_version)
        with open(os.path.join(self.folder, "tarvel.wasm"), "rb") as f:
            new_wasm = hashlib.sha256(f.read()).hexdigest()

        # A second page, opened online, finds the new build and installs it.
        self.driver.switch_to.new_window("tab")
        self.driver.get(self.site.url("index.html"))
        self.wait_ready(new_version)
        self.driver.close()
        # The page opened before goes on with its own build, whole.
        self.driver.switch_to.window(first_tab)
        self.assertEqual(self.wasm_digest("tarvel.wasm"), old_wasm)
        ActionChains(self.driver).send_keys("a").perform()
        self.assertTrue(poll(lambda: self.js("return sestica.status") == 0, timeout=5), "the old tarvel ran on")
        # Opened again, the page is the new build: the key does not end it.
        self.driver.get(self.site.url("tarvel.html"))
        self.assertTrue(poll(lambda: self.js("return !!window.sestica && sestica.frames > 0")))
        self.assertEqual(self.wasm_digest("tarvel.wasm"), new_wasm)
        ActionChains(self.driver).send_keys("a").perform()
        time.sleep(1)
        self.assertIsNone(self.js("return sestica.status"), "the page still runs the old build")
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertTrue(poll(lambda: self.js("return sestica.status") == 0, timeout=5))
        # No page uses the old build now: its cache is gone, and offline the new one runs.
        self.driver.get(self.site.url("index.html"))
        self.assertTrue(poll(lambda: self.driver.execute_async_script(
            "const done = arguments[0]; caches.keys().then(k => done(k.filter(n => n !== 'sestica-pages')));")
            == ["sestica-" + new_version]), "the old build's cache was kept")
        self.cut_network()
        self.driver.get(self.site.url("tarvel.html"))
        self.assertTrue(poll(lambda: self.js("return !!window.sestica && sestica.frames > 0")))
        ActionChains(self.driver).send_keys("a").perform()
        time.sleep(1)
        self.assertIsNone(self.js("return sestica.status"))


if __name__ == "__main__":
    SITE = os.path.abspath(sys.argv.pop(1))
    CMAKE = sys.argv.pop(1)
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
