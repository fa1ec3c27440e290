"""Headless Firefox for the page tests, driven over WebDriver BiDi (Firefox's
own --remote-debugging-port; no driver program between), behind the calls
the tests make of a selenium driver: get, execute_script and its async form,
find_element(s) with elements that click, take keys and files, selenium's
ActionChains (its W3C actions are BiDi's input actions), the console's log,
tabs, and the few DevTools commands the tests use, each done the Firefox
way (the viewport and its pixel ratio, screenshots of a box, fingers and a
mouse as input sources, scripts before a document, the network's cache and
its offline state, downloads into a folder). A command Firefox has no way
to do raises Unsupported."""

import base64
import ctypes
import json
import os
import queue
import re
import signal
import subprocess
import threading
import time

import websocket

import png
from selenium.common.exceptions import JavascriptException, NoSuchElementException, TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.webelement import WebElement

FIREFOX = "/usr/bin/firefox-esr"
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
SCREENSHOT_PAD = 8  # CSS pixels around a box shot

# A quiet profile: no first run, no updates or reports, sound that starts
# without a gesture (the tests' keys are one), downloads kept without a
# question into the profile's folder.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "startup.homepage_welcome_url": "about:blank",
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.enabled": False,
    "app.update.auto": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.newtabpage.enabled": False,
    "media.autoplay.default": 0,
    "media.autoplay.blocking_policy": 0,
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.manager.showWhenStarting": False,
    "browser.download.alwaysOpenPanel": False,
    "browser.download.panel.shown": True,
    "browser.tabs.warnOnClose": False,
    "dom.disable_beforeunload": True,
    "remote.active-protocols": 1,
}

# Firefox's console levels as selenium's Chromium names them.
LEVELS = {"error": "SEVERE", "warn": "WARNING", "warning": "WARNING", "info": "INFO", "debug": "DEBUG",
          "trace": "DEBUG", "log": "INFO"}

# Pointer properties a classic action may carry that BiDi's input takes.
POINTER_KEYS = {"type", "duration", "x", "y", "origin", "button", "width", "height", "pressure",
                "tangentialPressure", "twist", "altitudeAngle", "azimuthAngle"}


def _ends_with_this_process():
    """In a child before it runs: killed when the test's process ends, however it ends (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


class Unsupported(Exception):
    """A command Firefox offers no way to do."""


class BiDiError(JavascriptException):
    pass


class _Connection:
    """One WebSocket to Firefox: commands answered by id, events handed to listeners, from a reader thread."""

    def __init__(self, url):
        self.socket = websocket.create_connection(url, timeout=None, suppress_origin=True)
        self.next_id = 0
        self.lock = threading.Lock()
        self.waiting = {}
        self.listeners = []
        self.closed = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                message = json.loads(self.socket.recv())
            except Exception:
                break
            if "id" in message and message["id"] in self.waiting:
                self.waiting.pop(message["id"]).put(message)
            elif message.get("type") == "event":
                for listener in list(self.listeners):
                    listener(message["method"], message["params"])
        self.closed = True
        for answer in list(self.waiting.values()):
            answer.put({"type": "error", "error": "closed", "message": "Firefox closed its connection"})

    def command(self, method, params, timeout=60):
        answer = queue.Queue()
        with self.lock:
            self.next_id += 1
            ident = self.next_id
            self.waiting[ident] = answer
            self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        try:
            message = answer.get(timeout=timeout)
        except queue.Empty:
            self.waiting.pop(ident, None)
            raise TimeoutException("%s took over %g s" % (method, timeout))
        if message.get("type") == "error":
            raise BiDiError("%s: %s: %s" % (method, message.get("error"), message.get("message")))
        return message["result"]

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass


def _serialize(value):
    """A Python value as a BiDi local value."""
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, WebElement):
        return {"sharedId": value.id}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [_serialize(v) for v in value]}
    if isinstance(value, dict):
        return {"type": "object", "value": [[k, _serialize(v)] for k, v in value.items()]}
    raise TypeError("cannot hand %r to a page" % (value,))


class Element(WebElement):
    """A node of the page, known to Firefox by its shared id."""

    def __init__(self, driver, shared_id):
        self._parent = driver
        self._id = shared_id

    @property
    def id(self):
        return self._id

    def get_attribute(self, name):
        return self._parent.execute_script("return arguments[0].getAttribute(arguments[1])", self, name)

    def get_property(self, name):
        return self._parent.execute_script("return arguments[0][arguments[1]]", self, name)

    @property
    def text(self):
        return self._parent.execute_script("return arguments[0].innerText", self)

    @property
    def tag_name(self):
        return self._parent.execute_script("return arguments[0].localName", self)

    def is_displayed(self):
        return self._parent.execute_script("""
            const e = arguments[0], r = e.getBoundingClientRect();
            return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden';""", self)

    def click(self):
        self._parent.execute_script("arguments[0].scrollIntoView({block: 'nearest'})", self)
        origin = {"type": "element", "element": {"sharedId": self._id}}
        self._parent.perform([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
            {"type": "pointerMove", "x": 0, "y": 0, "origin": origin},
            {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}])

    def send_keys(self, *values):
        text = "".join(values)
        if self.get_attribute("type") == "file":
            self._parent.bidi("input.setFiles", {"context": self._parent.context, "element": {"sharedId": self._id},
                                                 "files": text.split("\n")})
            return
        self._parent.execute_script("arguments[0].focus()", self)
        keys = []
        for c in text:
            keys += [{"type": "keyDown", "value": c}, {"type": "keyUp", "value": c}]
        self._parent.perform([{"type": "key", "id": "keyboard", "actions": keys}])

    def __eq__(self, other):
        return isinstance(other, Element) and other._id == self._id

    def __hash__(self):
        return hash(self._id)

    def __repr__(self):
        return "<firefox.Element %s>" % self._id


class _SwitchTo:
    def __init__(self, driver):
        self.driver = driver

    def new_window(self, kind="tab"):
        made = self.driver.bidi("browsingContext.create", {"type": "tab" if kind == "tab" else "window"})
        self.driver.context = made["context"]
        self.driver._viewport()

    def window(self, handle):
        self.driver.bidi("browsingContext.activate", {"context": handle})
        self.driver.context = handle


class Driver:
    """Firefox, headless, in a fresh profile; the calls of a selenium driver the page tests make."""

    def __init__(self, profile, width, height, downloads=None):
        self.profile = profile
        self.width, self.height = width, height
        self.downloads = downloads or profile
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in {**PREFERENCES, "browser.download.dir": self.downloads}.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.log = []
        self.log_lock = threading.Lock()
        self.script_timeout = 30
        self.page_load_timeout = 30
        self.preloads = {}
        self.fingers = 0  # touches so far: each its own input source
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1")
        env.pop("DISPLAY", None)
        # Firefox runs an audio context only on a device that plays: a
        # sound server of its own, into a sink that plays nowhere.
        self.sound_server = None
        sound = os.path.join(profile, "pulse")
        os.makedirs(sound)
        server_env = dict(env, XDG_RUNTIME_DIR=sound, HOME=sound)
        self.sound_server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--disable-shm=true",
             "-L", "module-null-sink sink_name=sestica rate=48000 channels=1",
             "-L", "module-native-protocol-unix socket=%s/native auth-anonymous=1" % sound],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=server_env,
            preexec_fn=_ends_with_this_process)
        for _ in range(200):
            if os.path.exists(os.path.join(sound, "native")):
                break
            time.sleep(0.025)
        else:
            raise RuntimeError("the sound server for Firefox did not start")
        env["PULSE_SERVER"] = "unix:%s/native" % sound
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--no-remote", "--profile", profile, "--remote-debugging-port", "0",
             "--width", str(width), "--height", str(height), "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
            preexec_fn=_ends_with_this_process)
        url = self._listening()
        # Firefox's remaining messages drained, so that it never blocks on a full pipe.
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()
        self.connection = _Connection(url + "/session")
        self.connection.listeners.append(self._event)
        self.bidi("session.new", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True,
                                                                     "unhandledPromptBehavior": {"default": "accept"}}}})
        self.context = self.bidi("browsingContext.getTree", {"maxDepth": 0})["contexts"][0]["context"]
        self.bidi("session.subscribe", {"events": ["log.entryAdded"]})
        self.switch_to = _SwitchTo(self)
        self._viewport()

    def _listening(self):
        """The address Firefox says its BiDi server listens at."""
        lines = []
        for raw in self.process.stderr:
            line = raw.decode(errors="replace")
            lines.append(line)
            found = re.search(r"WebDriver BiDi listening on (ws://\S+)", line)
            if found:
                return found.group(1)
        raise RuntimeError("Firefox ended before it listened:\n" + "".join(lines[-20:]))

    def bidi(self, method, params, timeout=60):
        return self.connection.command(method, params, timeout)

    def _event(self, method, params):
        if method == "log.entryAdded":
            # As Chromium writes its console's lines: where, then the text quoted.
            frames = (params.get("stackTrace") or {}).get("callFrames") or [{}]
            where = "%s %s:%s" % (frames[0].get("url", ""), frames[0].get("lineNumber", 0) + 1,
                                  frames[0].get("columnNumber", 0) + 1) if frames[0] else ""
            message = "%s %s" % (where, json.dumps(params.get("text") or "", ensure_ascii=False))
            with self.log_lock:
                self.log.append({"level": LEVELS.get(params.get("level"), "INFO"), "message": message.strip()})

    def _viewport(self, width=None, height=None, ratio=None):
        self.viewport = (width or self.width, height or self.height)
        self.bidi("browsingContext.setViewport", {
            "context": self.context, "viewport": {"width": width or self.width, "height": height or self.height},
            "devicePixelRatio": ratio})

    # ------------------------------------------------------------ selenium's calls

    @property
    def pid(self):
        return self.process.pid

    def set_page_load_timeout(self, seconds):
        self.page_load_timeout = seconds

    def set_script_timeout(self, seconds):
        self.script_timeout = seconds

    def get(self, url):
        self.bidi("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"},
                  timeout=self.page_load_timeout)

    @property
    def current_url(self):
        for c in self.bidi("browsingContext.getTree", {})["contexts"]:
            if c["context"] == self.context:
                return c["url"]
        return None

    @property
    def current_window_handle(self):
        return self.context

    @property
    def window_handles(self):
        return [c["context"] for c in self.bidi("browsingContext.getTree", {"maxDepth": 0})["contexts"]]

    def close(self):
        self.bidi("browsingContext.close", {"context": self.context})

    def _call(self, declaration, args, timeout):
        got = self.bidi("script.callFunction", {
            "functionDeclaration": declaration, "target": {"context": self.context}, "awaitPromise": True,
            "arguments": [_serialize(a) for a in args], "resultOwnership": "none",
            "serializationOptions": {"maxObjectDepth": 20}, "userActivation": True}, timeout=timeout)
        if got["type"] == "exception":
            details = got["exceptionDetails"]
            raise JavascriptException(details.get("text", "a script threw"))
        return self._value(got["result"])

    def _value(self, remote):
        kind = remote["type"]
        if kind in ("undefined", "null"):
            return None
        if kind in ("string", "boolean"):
            return remote["value"]
        if kind == "number":
            value = remote["value"]
            if isinstance(value, str):
                return {"NaN": float("nan"), "-0": 0.0, "Infinity": float("inf"),
                        "-Infinity": float("-inf")}[value]
            return value
        if kind == "bigint":
            return int(remote["value"])
        if kind in ("array", "set", "nodelist", "htmlcollection"):
            return [self._value(v) for v in remote.get("value", [])]
        if kind in ("object", "map"):
            return {(k if isinstance(k, str) else self._value(k)): self._value(v) for k, v in remote.get("value", [])}
        if kind == "node":
            return Element(self, remote["sharedId"])
        return None

    def execute_script(self, script, *args):
        return self._call("function() {\n%s\n}" % script, args, self.script_timeout)

    def execute_async_script(self, script, *args):
        declaration = """function(...given) {
            return new Promise((resolve, reject) => {
                try { (function() {\n%s\n}).apply(this, [...given, resolve]); } catch (e) { reject(e); }
            });
        }""" % script
        return self._call(declaration, args, self.script_timeout)

    def find_elements(self, by, value):
        if by == By.ID:
            selector = "[id=%s]" % json.dumps(value)
        elif by == By.CSS_SELECTOR:
            selector = value
        elif by == By.TAG_NAME:
            selector = value
        else:
            raise Unsupported("find by " + by)
        nodes = self.bidi("browsingContext.locateNodes", {"context": self.context,
                                                          "locator": {"type": "css", "value": selector}})["nodes"]
        return [Element(self, n["sharedId"]) for n in nodes]

    def find_element(self, by, value):
        found = self.find_elements(by, value)
        if not found:
            raise NoSuchElementException("no element %s %s" % (by, value))
        return found[0]

    def get_log(self, kind):
        with self.log_lock:
            entries, self.log = self.log, []
        return entries

    def perform(self, actions):
        self.bidi("input.performActions", {"context": self.context, "actions": actions})

    def execute(self, command, params=None):
        """selenium's ActionChains: its W3C actions as BiDi input actions."""
        if command == Command.W3C_ACTIONS:
            sources = []
            for source in params["actions"]:
                source = dict(source)
                steps = []
                for step in source["actions"]:
                    if source["type"] == "pointer" and step["type"].startswith("pointer"):
                        step = {k: v for k, v in step.items() if k in POINTER_KEYS}
                        origin = step.get("origin")
                        if isinstance(origin, dict) and ELEMENT_KEY in origin:
                            step["origin"] = {"type": "element", "element": {"sharedId": origin[ELEMENT_KEY]}}
                        if "x" in step:
                            step["x"], step["y"] = int(step["x"]), int(step["y"])
                        # The pointer goes straight there, as chromedriver moves
                        # it: Firefox would pass over what lies between.
                        if step["type"] == "pointerMove":
                            step["duration"] = 0
                    steps.append(step)
                source["actions"] = steps
                sources.append(source)
            self.perform(sources)
            return {"value": None}
        if command == Command.W3C_CLEAR_ACTIONS:
            self.bidi("input.releaseActions", {"context": self.context})
            return {"value": None}
        raise Unsupported("command " + str(command))

    # ------------------------------------------------------------ DevTools' commands, the Firefox way

    def execute_cdp_cmd(self, method, params):
        handler = getattr(self, "_cdp_" + method.replace(".", "_"), None)
        if handler is None:
            raise Unsupported(method + " has no Firefox form")
        return handler(params) or {}

    def _cdp_Emulation_setDeviceMetricsOverride(self, p):
        self._viewport(p["width"], p["height"], p.get("deviceScaleFactor") or None)

    def _cdp_Emulation_clearDeviceMetricsOverride(self, p):
        self._viewport()

    def _cdp_Emulation_setTouchEmulationEnabled(self, p):
        # Firefox has no touch emulation: a page opened from now on is told
        # of touch points, as a phone's is, and fingers are input sources.
        old = self.preloads.pop("touch", None)
        if old:
            self.bidi("script.removePreloadScript", {"script": old})
        if p["enabled"]:
            self.preloads["touch"] = self.bidi("script.addPreloadScript", {"functionDeclaration": """() => {
                Object.defineProperty(Navigator.prototype, 'maxTouchPoints', {get: () => %d, configurable: true});
            }""" % p.get("maxTouchPoints", 1)})["script"]

    def _on_screen(self, point):
        """A point kept on the viewport, as a finger on a screen is (BiDi refuses one beyond it)."""
        return {"type": "pointerMove", "x": min(max(int(point["x"]), 0), self.viewport[0] - 1),
                "y": min(max(int(point["y"]), 0), self.viewport[1] - 1)}

    def _cdp_Input_dispatchTouchEvent(self, p):
        kind, points = p["type"], p.get("touchPoints", [])
        steps = []
        if kind == "touchStart":
            steps = [self._on_screen(points[0]), {"type": "pointerDown", "button": 0}]
        elif kind == "touchMove":
            steps = [self._on_screen(points[0])]
        elif kind in ("touchEnd", "touchCancel"):
            steps = [{"type": "pointerUp", "button": 0}]
        self.perform([{"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"}, "actions": steps}])


    def tap(self, x, y, hold):
        """A finger down at (x, y) CSS pixels and up after `hold` s, in one go, a finger of its own."""
        self.fingers += 1
        self.perform([{"type": "pointer", "id": "finger-%d" % self.fingers, "parameters": {"pointerType": "touch"},
                       "actions": [self._on_screen({"x": x, "y": y}), {"type": "pointerDown", "button": 0},
                                   {"type": "pause", "duration": int(hold * 1000)}, {"type": "pointerUp", "button": 0}]}])

    def _cdp_Input_dispatchMouseEvent(self, p):
        kind = p["type"]
        buttons = {"left": 0, "middle": 1, "right": 2}
        step = {"mouseMoved": {"type": "pointerMove", "x": int(p["x"]), "y": int(p["y"])},
                "mousePressed": {"type": "pointerDown", "button": buttons.get(p.get("button", "left"), 0)},
                "mouseReleased": {"type": "pointerUp", "button": buttons.get(p.get("button", "left"), 0)}}[kind]
        actions = [step]
        if kind != "mouseMoved":
            actions = [{"type": "pointerMove", "x": int(p["x"]), "y": int(p["y"])}, step]
        self.perform([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}])

    def _cdp_Page_captureScreenshot(self, p):
        params = {"context": self.context, "origin": "viewport", "format": {"type": "image/png"}}
        clip = p.get("clip")
        if not clip:
            return {"data": self.bidi("browsingContext.captureScreenshot", params)["data"]}
        # Firefox draws a box's edges from nothing beyond it, its filters
        # there blurred: a wider box, cut down to the one asked for.
        pad = SCREENSHOT_PAD
        x0, y0 = max(0, clip["x"] - pad), max(0, clip["y"] - pad)
        x1 = min(self.viewport[0], clip["x"] + clip["width"] + pad)
        y1 = min(self.viewport[1], clip["y"] + clip["height"] + pad)
        params["clip"] = {"type": "box", "x": x0, "y": y0, "width": x1 - x0, "height": y1 - y0}
        width, height, rows = png.read(base64.b64decode(
            self.bidi("browsingContext.captureScreenshot", params)["data"]))
        k = width / params["clip"]["width"]
        left, top = round((clip["x"] - x0) * k), round((clip["y"] - y0) * k)
        w, h = round(clip["width"] * k), round(clip["height"] * k)
        cut = [row[3 * left:3 * (left + w)] for row in rows[top:top + h]]
        return {"data": base64.b64encode(png.write(w, len(cut), cut)).decode()}

    def _cdp_Page_addScriptToEvaluateOnNewDocument(self, p):
        made = self.bidi("script.addPreloadScript", {"functionDeclaration": "() => {\n%s\n}" % p["source"]})
        return {"identifier": made["script"]}

    def _cdp_Page_removeScriptToEvaluateOnNewDocument(self, p):
        self.bidi("script.removePreloadScript", {"script": p["identifier"]})

    def _cdp_Browser_setDownloadBehavior(self, p):
        if os.path.realpath(p.get("downloadPath", self.downloads)) != os.path.realpath(self.downloads):
            raise Unsupported("Firefox keeps its downloads in the folder it started with: Browser(downloads=...)")

    def _cdp_Network_enable(self, p):
        pass

    def _cdp_Network_setCacheDisabled(self, p):
        self.bidi("network.setCacheBehavior", {"cacheBehavior": "bypass" if p["cacheDisabled"] else "default"})

    def _cdp_Network_emulateNetworkConditions(self, p):
        if p.get("offline"):
            conditions = {"type": "offline"}
        elif p.get("latency") or p.get("downloadThroughput", -1) not in (-1, 0):
            raise Unsupported("Firefox slows no network")
        else:
            conditions = None
        self.bidi("emulation.setNetworkConditions", {"networkConditions": conditions, "contexts": [self.context]})

    def quit(self):
        try:
            self.bidi("session.end", {}, timeout=5)
        except Exception:
            pass
        self.connection.close()
        try:
            self.process.terminate()
            self.process.wait(5)
        except Exception:
            self.process.kill()
        for process in (self.process, self.sound_server):
            if process and process.poll() is None:
                process.kill()
            if process:
                process.wait()

