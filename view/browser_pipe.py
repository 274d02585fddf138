"""Headless Chromium driven over the DevTools protocol on a pipe: nothing
beyond Python's own library and the browser. sheetview's browser tests and
its viewer bench use it.

The browser is "chromium" on PATH, or the one CHROMIUM names. As root it
needs --no-sandbox, which is passed only then.
"""
import json
import os
import shutil
import subprocess
import time


def chromium():
    for name in [os.environ.get("CHROMIUM"), "chromium", "chromium-browser"]:
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class Browser:
    """One browser with a fresh profile in `profile`, a window of `size`."""

    def __init__(self, profile, size=(1920, 1080)):
        args = [chromium(), "--headless", "--disable-gpu",
                "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--window-size={size[0]},{size[1]}",
                f"--user-data-dir={profile}", "--remote-debugging-pipe", "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The protocol's pipe is the browser's descriptors 3 (in) and 4 (out).
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=(3, 4),
                                        preexec_fn=lambda: (os.dup2(to_browser_r, 3), os.dup2(from_browser_w, 4)))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.profile = profile
        self.problems = []  # exceptions and console errors of the page

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            self.note(reply)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def note(self, message):
        method = message.get("method")
        if method == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.problems.append(details.get("exception", {}).get("description") or details.get("text"))
        elif method == "Runtime.consoleAPICalled" and message["params"].get("type") in ("error", "warning"):
            self.problems.append(" ".join(str(a.get("value")) for a in message["params"].get("args", [])))
        elif method == "Log.entryAdded" and message["params"]["entry"].get("level") == "error":
            self.problems.append(message["params"]["entry"].get("text"))

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def open_tab(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.send(domain + ".enable")

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result.get("result", {}).get("value")

    def key(self, key, code=None, text=None, modifiers=0):
        """Presses and releases a key, as the keyboard would."""
        codes = {"PageDown": 34, "PageUp": 33, "ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39,
                 "ArrowDown": 40, "Escape": 27, "Enter": 13, "Home": 36, "End": 35}
        params = {"key": key, "code": code or key, "modifiers": modifiers,
                  "windowsVirtualKeyCode": codes.get(key, ord(key.upper()) if len(key) == 1 else 0)}
        if text is None and len(key) == 1:
            text = key
        down = dict(params, type="keyDown" if text else "rawKeyDown")
        if text:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", dict(params, type="keyUp"))

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1})

    def wait_for(self, expression, timeout=120):
        start = time.monotonic()
        last = None
        while time.monotonic() - start < timeout:
            try:
                value = self.evaluate(expression)
            except RuntimeError as e:  # a document still loading may lack what the expression reads
                value, last = None, e
            if value:
                return value
            time.sleep(0.02)
        raise RuntimeError(f"waited {timeout} s for {expression}" + (f" (last: {last})" if last else ""))

    def renderer_kb(self):
        """The largest resident set among the browser's renderer processes."""
        largest = 0
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = f.read()
                if b"--type=renderer" not in cmdline or self.profile.encode() not in cmdline:
                    continue
                with open(f"/proc/{pid}/status") as f:
                    for line in f:
                        if line.startswith("VmRSS:"):
                            largest = max(largest, int(line.split()[1]))
            except OSError:
                continue
        return largest

    def close(self):
        self.process.kill()
        self.process.wait()


