"""What the tests of `tarvix-check serve` share: starting a service on a free loopback port, and
requests with a bounded time.
"""
import http.client
import json
import os
import re
import signal
import subprocess
import tempfile
import time

LOOPBACK = "127.0.0.1"


class Service:
    """One `tarvix-check serve` on a free port of the loopback interface; its standard error (the
    access log) is kept in a file."""

    def __init__(self, program, *args):
        self.log = tempfile.NamedTemporaryFile(prefix="tarvix-serve-", suffix=".log", delete=False)
        self.proc = subprocess.Popen([program, "serve", "--listen", f"{LOOPBACK}:0", *args],
                                     stdout=subprocess.DEVNULL, stderr=self.log)
        self.port = None
        # Generous: under sanitizers, with every stage of the tests side by side on two processors,
        # starting the workers has taken more than 20 s.
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and self.port is None:
            m = re.search(r"listening on [^ ]+:(\d+)", self.log_text())
            if m:
                self.port = int(m.group(1))
            elif self.proc.poll() is not None:
                break
            else:
                time.sleep(0.02)
        if self.port is None:
            self.stop()
            raise RuntimeError("the service did not start: " + self.log_text())

    def log_text(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def access_lines(self):
        return [l for l in self.log_text().splitlines() if re.match(r"\d{4}-\d\d-\d\dT", l)]

    def connection(self, timeout=30):
        return http.client.HTTPConnection(LOOPBACK, self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, timeout=30):
        c = self.connection(timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            c.close()

    @staticmethod
    def children(pid):
        kids = set()
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            return kids
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    kids.update(int(p) for p in f.read().split())
            except OSError:
                pass
        return kids

    def workers(self):
        """The process ids of the service's worker processes: the children of its one child, the
        process that forks them."""
        return {w for spawner in self.children(self.proc.pid) for w in self.children(spawner)}

    def stop(self, sig=signal.SIGTERM, timeout=30):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        return self.proc.returncode

    def close(self):
        self.stop()
        os.unlink(self.log.name)


def same_document(a, b):
    """Two result documents (the text of one or the parsed document) alike, key order included,
    the batch line's "zeile" aside."""
    def norm(d):
        if isinstance(d, (bytes, str)):
            d = json.loads(d)
        d = dict(d)
        d.pop("zeile", None)
        return json.dumps(d, ensure_ascii=False)
    return norm(a) == norm(b)
