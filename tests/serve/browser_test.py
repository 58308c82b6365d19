#!/usr/bin/env python3
"""The service's page in a real browser: headless Chromium opens GET /, a golden case is pasted into
the form and sent with its button, and the findings of the HTML report that comes back must be in
the DOM. A screenshot of the report stays in ARTEFACTS.

    browser_test.py TARVIX_CHECK ARTEFACTS

Chromium is driven through its DevTools protocol on a loopback port (a WebSocket, spoken here with
the standard library). Exits 77 (skipped) when there is no chromium.
"""
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import LOOPBACK, Service  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "golden")


class DevTools:
    """A minimal WebSocket client for one DevTools target: text frames out (masked), frames in."""

    def __init__(self, port, path, timeout=20):
        self.sock = socket.create_connection((LOOPBACK, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {LOOPBACK}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            part = self.sock.recv(4096)
            if not part:
                raise RuntimeError("DevTools closed the connection")
            head += part
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("no WebSocket: " + head[:200].decode("latin-1"))
        self.rest = head.split(b"\r\n\r\n", 1)[1]
        self.next_id = 0

    def _recv(self, n):
        while len(self.rest) < n:
            part = self.sock.recv(65536)
            if not part:
                raise RuntimeError("DevTools closed the connection")
            self.rest += part
        data, self.rest = self.rest[:n], self.rest[n:]
        return data

    def _frame(self):
        b0, b1 = self._recv(2)
        n = b1 & 0x7F
        if n == 126:
            n = struct.unpack(">H", self._recv(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", self._recv(8))[0]
        return b0, self._recv(n)

    def call(self, method, **params):
        self.next_id += 1
        data = json.dumps({"id": self.next_id, "method": method, "params": params}).encode()
        mask = os.urandom(4)
        n = len(data)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n)
                                if n < 65536 else bytes([0x80 | 127]) + struct.pack(">Q", n))
        self.sock.sendall(head + mask + bytes(c ^ mask[i % 4] for i, c in enumerate(data)))
        message = b""
        for _ in range(100000):  # events come between the answers; each frame is read once
            fin_op, payload = self._frame()
            message += payload
            if not fin_op & 0x80:
                continue  # a message in several frames
            reply = json.loads(message)
            message = b""
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
        raise RuntimeError(f"{method}: no answer")

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return r["result"].get("value")

    def wait_for(self, expression, seconds=15):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.05)
        return False


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def main():
    program, artefacts = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if chromium is None:
        print("no chromium: skipped")
        return 77
    os.makedirs(artefacts, exist_ok=True)
    with open(os.path.join(GOLDEN, "a.cases.jsonl"), encoding="utf-8") as f:
        case = f.readline().strip()
    with open(os.path.join(GOLDEN, "a.expected.jsonl"), encoding="utf-8") as f:
        want = json.loads(f.readline())
    numbers = [str(m["fehler"]) for m in want["meldungen"]]

    service = Service(program, "--jobs", "1")
    profile = tempfile.mkdtemp(prefix="tarvix-serve-chromium-")
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
               "--window-size=1000,1400", "about:blank"]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    browser = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not os.path.exists(port_file):
            time.sleep(0.05)
        time.sleep(0.1)
        with open(port_file) as f:
            port = int(f.readline())
        conn = socket.create_connection((LOOPBACK, port), timeout=10)
        conn.sendall(f"GET /json/list HTTP/1.1\r\nHost: {LOOPBACK}:{port}\r\nConnection: close\r\n\r\n".encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += conn.recv(65536)
        head, body = answer.split(b"\r\n\r\n", 1)
        length = int([l.split(b":")[1] for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0])
        while len(body) < length:
            body += conn.recv(65536)
        conn.close()
        pages = [t for t in json.loads(body) if t.get("type") == "page"]
        ws = pages[0]["webSocketDebuggerUrl"]
        dt = DevTools(port, ws[ws.index("/devtools"):])

        dt.call("Page.navigate", url=f"http://{LOOPBACK}:{service.port}/")
        if not dt.wait_for("document.readyState === 'complete' && !!document.getElementById('fall')"):
            failures.append("the page with the form did not load")
        else:
            lang = dt.evaluate("document.documentElement.lang")
            if lang != "de":
                failures.append(f"the page is not German: lang={lang!r}")
            shot = dt.call("Page.captureScreenshot", format="png")
            with open(os.path.join(artefacts, "serve_page.png"), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            dt.evaluate(f"document.getElementById('fall').value = {json.dumps(case)}; "
                        "document.getElementById('senden').click(); true")
            if not dt.wait_for("!!document.getElementById('ergebnis')"):
                failures.append("no report came back: " + str(dt.evaluate("document.body.innerText"))[:300])
            else:
                text = dt.evaluate("document.body.innerText")
                verdict = dt.evaluate("document.getElementById('ergebnis').innerText")
                expected_verdict = "fehlerfrei" if want["ergebnis"] == 0 else "fehlerhaft"
                if expected_verdict not in verdict or f"({len(numbers)} Meldung" not in verdict:
                    failures.append(f"verdict {verdict!r}, expected {expected_verdict}")
                # The first cell of each row of the table of findings holds its error number.
                cells = dt.evaluate("Array.from(document.querySelectorAll('tr')).map(r => r.cells[0] && "
                                    "r.cells[0].innerText.trim())")
                for n in numbers:
                    if n not in cells:
                        failures.append(f"finding {n} is not in the DOM")
                if "Plausibilitätsprüfung" not in text:
                    failures.append("the report page is not the HTML report")
                shot = dt.call("Page.captureScreenshot", format="png")
                with open(os.path.join(artefacts, "serve_report.png"), "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
                print(f"report with {len(numbers)} findings ({', '.join(numbers)}) found in the DOM; "
                      f"screenshot in {os.path.join(artefacts, 'serve_report.png')}")
    finally:
        browser.terminate()
        try:
            browser.wait(15)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait(5)
        service.close()
        shutil.rmtree(profile, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
