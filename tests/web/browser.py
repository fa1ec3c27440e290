"""Headless Chromium (or Firefox, with SESTICA_BROWSER=firefox) for the page
tests and the budgets: the site served on 127.0.0.1 by this process,
chromedriver and the browser it starts (Firefox, driven by firefox.py),
every one of their processes ended by pid, and a watchdog that ends them all
(and this run, with status 1) when a page stops yielding and the driver with
it."""

import functools
import http.server
import os
import shutil
import signal
import sys
import tempfile
import threading
import time

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def name():
    """The browser the tests run in: "chromium" or "firefox"."""
    return os.environ.get("SESTICA_BROWSER", "chromium")


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class _SlowHandler(_QuietHandler):
    """The files named in `slow` at their rates (bytes a second), as over a slow line."""
    slow = {}

    def copyfile(self, source, outputfile):
        rate = self.slow.get(os.path.basename(self.path.split("?")[0]))
        if not rate:
            return super().copyfile(source, outputfile)
        try:
            while True:
                chunk = source.read(max(1, rate // 20))
                if not chunk:
                    return
                outputfile.write(chunk)
                outputfile.flush()
                time.sleep(0.05)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the browser went on without it


class Site:
    """A folder served on 127.0.0.1 at a free port, from a thread of this process; the files named in `slow`
    at their rates (bytes a second)."""

    def __init__(self, folder, slow=None):
        handler = functools.partial(_QuietHandler, directory=folder)
        if slow:
            handler = functools.partial(type("Slow", (_SlowHandler,), {"slow": slow}), directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def _children():
    """Parent pid -> child pids, from /proc."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        tree.setdefault(ppid, []).append(int(entry))
    return tree


def descendants(pid):
    """Every process under `pid`, depth first."""
    tree, found, todo = _children(), [], [pid]
    while todo:
        for child in tree.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def cpu_seconds(pids):
    """User and system time of `pids` so far, in seconds."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / ticks


def end_processes(pids, grace=3.0):
    """SIGTERM to each pid, SIGKILL to those still there after `grace` s."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and any(os.path.exists("/proc/%d" % p) for p in pids):
        time.sleep(0.05)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


class Browser:
    """chromedriver and its headless Chromium, or headless Firefox, with a fresh profile; downloads land in
    `downloads` (the profile if none)."""

    def __init__(self, watchdog_seconds, width=1280, height=1024, downloads=None):
        self.profile = tempfile.mkdtemp(prefix="sestica-%s-" % name())
        self.watchdog = threading.Timer(watchdog_seconds, self._expired)
        self.watchdog.daemon = True
        self.watchdog.start()
        if name() == "firefox":
            import firefox
            self.driver = firefox.Driver(self.profile, width, height, downloads)
            self.driver_pid = self.driver.pid
            return
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + self.profile,
                     "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # A page's downloads (Ctrl+F5's pictures) land in the profile, removed with it.
        options.add_experimental_option("prefs", {"download.default_directory": downloads or self.profile,
                                                  "download.prompt_for_download": False})
        self.service = Service(executable_path=CHROMEDRIVER)
        self.driver = webdriver.Chrome(service=self.service, options=options)
        self.driver.set_page_load_timeout(30)
        self.driver.set_script_timeout(30)
        self.driver_pid = self.service.process.pid
        if downloads:
            self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})

    def pids(self):
        """The driver and every browser process under it (and Firefox's sound server)."""
        extra = [self.driver.sound_server.pid] if name() == "firefox" else []
        return [self.driver_pid] + descendants(self.driver_pid) + extra

    def _expired(self):
        sys.stderr.write("watchdog: the browser stopped answering; ending it\n")
        sys.stderr.flush()
        end_processes(self.pids(), grace=1.0)
        shutil.rmtree(self.profile, ignore_errors=True)
        os._exit(1)

    def close(self):
        pids = self.pids()
        quitter = threading.Thread(target=self._quit, daemon=True)
        quitter.start()
        quitter.join(10)
        end_processes([p for p in pids if os.path.exists("/proc/%d" % p)])
        self.watchdog.cancel()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _quit(self):
        try:
            self.driver.quit()
        except Exception:
            pass


if __name__ == "__main__":
    # browser.py serve FOLDER: serves FOLDER on 127.0.0.1 at a free port until Ctrl+C.
    if len(sys.argv) != 3 or sys.argv[1] != "serve":
        sys.exit("usage: browser.py serve FOLDER")
    site = Site(sys.argv[2])
    print("Serving %s at %s" % (sys.argv[2], site.url("index.html")), flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    finally:
        site.close()
