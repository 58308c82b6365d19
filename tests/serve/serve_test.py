#!/usr/bin/env python3
"""Tests of `tarvix-check serve` over loopback: every endpoint and error, results equal to the
command line's, a load of concurrent clients, a worker killed during load, a slow client, a stop
during load, the configuration saved in answer order.

    serve_test.py TARVIX_CHECK CRASHING_PLUGIN [unittest options]

SERVE_LOAD_CASES sets the cases of the load test (default 20000).
"""
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import LOOPBACK, Service, same_document  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
GOLDEN = os.path.join(TESTS, "golden")
CASES = os.path.join(TESTS, "cases")
PROGRAM = CRASHING = None
MIB = 1 << 20


def cli(*args, stdin=None):
    p = subprocess.run([PROGRAM, *args], input=stdin, capture_output=True, timeout=300)
    return p.returncode, p.stdout, p.stderr


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def plain_cases():
    """The end-to-end case files that need no extra arguments."""
    names = sorted(f[:-5] for f in os.listdir(CASES)
                   if f.endswith(".json") and not f.endswith((".expected.json", ".args.json")))
    return [os.path.join(CASES, n + ".json") for n in names if not os.path.exists(os.path.join(CASES, n + ".args.json"))]


def marked(name, base="examples/fehlerfrei.json"):
    """A passing case whose name field is `name` (the crashing plug-in acts on ABSTURZ and LANGSAM)."""
    d = json.loads(read_file(os.path.join(os.path.dirname(TESTS), base)))
    d["felder"]["3000901"] = name
    return json.dumps(d).encode()


def generated_cases(n, seed=17):
    """n cases: the golden ones with amounts drawn anew, so that each draws its own reports."""
    bases = []
    for fam in ("all", "a", "bc", "formal", "header"):
        with open(os.path.join(GOLDEN, f"{fam}.cases.jsonl"), encoding="utf-8") as f:
            bases += [json.loads(l) for l in f if l.strip()]
    rnd = random.Random(seed)
    out = []
    for i in range(n):
        d = json.loads(json.dumps(bases[i % len(bases)]))
        felder = d.setdefault("felder", {})
        for key in rnd.sample(sorted(felder) or ["3006001"], k=min(2, len(felder) or 1)):
            if felder.get(key, "0").replace(".", "").isdigit():
                felder[key] = f"{rnd.randint(0, 99999)}.{rnd.randint(0, 99):02d}"
        out.append(json.dumps(d, ensure_ascii=False).encode())
    return out


def expected_lines(cases, jobs=4):
    """The command line's batch lines for the cases."""
    with tempfile.NamedTemporaryFile(suffix=".jsonl", delete=False) as f:
        f.write(b"\n".join(cases) + b"\n")
    try:
        _, out, _ = cli("--batch", f.name, "--jobs", str(jobs))
    finally:
        os.unlink(f.name)
    return out.splitlines()


def run_clients(service, cases, clients, deadline_s, on_response=None, path="/v1/check"):
    """Sends every case once, from `clients` threads with one keep-alive connection each.
    Returns {index: (status, body)}; requests not sent by the deadline are missing."""
    results, lock, nxt = {}, threading.Lock(), [0]
    deadline = time.monotonic() + deadline_s

    def client():
        conn = service.connection(timeout=30)
        try:
            while time.monotonic() < deadline:
                with lock:
                    i = nxt[0]
                    if i >= len(cases):
                        return
                    nxt[0] += 1
                try:
                    conn.request("POST", path, body=cases[i], headers={"Content-Type": "application/json"})
                    r = conn.getresponse()
                    res = (r.status, r.read())
                except (OSError, ConnectionError) as e:  # the service has gone (the stop test)
                    with lock:
                        results[i] = (None, repr(e).encode())
                    return
                with lock:
                    results[i] = res
                if on_response:
                    on_response(len(results))
        finally:
            conn.close()

    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(deadline_s + 60)
    return results


def read_to_end(sock):
    """Everything the socket receives until the other side closes it."""
    data = b""
    while True:
        part = sock.recv(65536)
        if not part:
            return data
        data += part


def read_answers(sock, n):
    """Up to n answers with Content-Length read from the socket, as (status, body), until it closes."""
    data, answers = b"", []
    while len(answers) < n:
        end = data.find(b"\r\n\r\n")
        if end >= 0:
            head = data[:end].decode("latin-1")
            length = int(re.search(r"(?im)^content-length: *(\d+)", head).group(1))
            if len(data) >= end + 4 + length:
                answers.append((int(head.split(" ")[1]), data[end + 4:end + 4 + length]))
                data = data[end + 4 + length:]
                continue
        part = sock.recv(65536)
        if not part:
            break
        data += part
    return answers


HTML_TIME = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC")


def raw_answers(port, request, count):
    """The raw answers (head and body, the HTML report's time masked) to `count` copies of the
    request sent at once on one connection."""
    with socket.create_connection((LOOPBACK, port), timeout=30) as c:
        c.sendall(request * count)
        data, out = b"", []
        while len(out) < count:
            end = data.find(b"\r\n\r\n")
            if end >= 0:
                length = int(re.search(rb"(?im)^content-length: *(\d+)", data[:end]).group(1))
                if len(data) >= end + 4 + length:
                    out.append(HTML_TIME.sub(b"T", data[:end + 4 + length]))
                    data = data[end + 4 + length:]
                    continue
            part = c.recv(1 << 16)
            if not part:
                break
            data += part
        return out


def both_ways(port, body, extra, count):
    """The raw answers to a POST /v1/check with the extra header lines, as the connection loop
    answers it itself and as cpp-httplib answers it (a header the loop does not know sends it
    that way)."""
    head = (b"POST /v1/check HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra +
            b"Content-Length: " + str(len(body)).encode() + b"\r\n")
    return raw_answers(port, head + b"\r\n" + body, count), raw_answers(port, head + b"X-Umweg: 1\r\n\r\n" + body, count)


class Endpoints(unittest.TestCase):
    """One service with two workers: every endpoint, every error answer, results as the CLI's."""

    @classmethod
    def setUpClass(cls):
        cls.s = Service(PROGRAM, "--jobs", "2", "--timeout", "2")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_health(self):
        status, headers, body = self.s.request("GET", "/v1/health")
        self.assertEqual(status, 200)
        d = json.loads(body)
        self.assertEqual(d["status"], "ok")
        self.assertEqual(d["workers"], 2)
        self.assertIn("tarvix-check", d["versions"]["tarvix-check"])
        self.assertEqual(d["versions"]["plugin"]["dateiversion"], "2010, 2, 16, 0")

    def test_page_is_german_and_self_contained(self):
        status, headers, body = self.s.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        page = body.decode()
        self.assertIn('lang="de"', page)
        self.assertIn('action="/v1/check"', page)
        self.assertIn('type="file"', page)
        for outside in ("http://", "https://", "//", "<script src", "<link"):
            self.assertNotIn(outside, page.replace("<!DOCTYPE", ""))

    def test_rules_equal_the_cli_catalogue(self):
        status, headers, body = self.s.request("GET", "/v1/rules")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("application/json"))
        self.assertEqual(body, cli("--list-rules", "--format", "json")[1])

    def test_check_equals_cli_json_and_text(self):
        for path in plain_cases():
            case = read_file(path)
            for accept, args in (("application/json", ["--format", "json"]), ("text/plain", [])):
                with self.subTest(case=os.path.basename(path), accept=accept):
                    code, out, err = cli(*args, path)
                    status, headers, body = self.s.request("POST", "/v1/check", case,
                                                           {"Content-Type": "application/json", "Accept": accept})
                    if code == 2:
                        self.assertEqual(status, 422)
                    else:
                        self.assertEqual(status, 200)
                        self.assertEqual(body, out)
                        self.assertTrue(headers["Content-Type"].startswith(accept))

    def test_html_report_equals_the_cli_page(self):
        for path in plain_cases()[:12]:
            with self.subTest(case=os.path.basename(path)):
                code, out, _ = cli("--format", "html", path)
                status, headers, body = self.s.request("POST", "/v1/check", read_file(path), {"Accept": "text/html"})
                if code == 2:
                    self.assertEqual(status, 422)
                    continue
                self.assertEqual(status, 200)
                self.assertTrue(headers["Content-Type"].startswith("text/html"))
                # Alike but for the moment of the check at the foot.
                when = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC")
                self.assertEqual(when.sub(b"T", body), when.sub(b"T", out))

    def test_form_answers_with_the_html_report(self):
        boundary = "----tarvix"
        case = read_file(os.path.join(os.path.dirname(TESTS), "examples", "eine-meldung.json"))
        for field, extra in (("fall", b""), ("datei", b'; filename="fall.json"')):
            with self.subTest(field=field):
                body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{field}\"".encode() + extra +
                        b"\r\n\r\n" + case + f"\r\n--{boundary}--\r\n".encode())
                status, headers, page = self.s.request(
                    "POST", "/v1/check", body, {"Content-Type": f"multipart/form-data; boundary={boundary}"})
                self.assertEqual(status, 200)
                self.assertTrue(headers["Content-Type"].startswith("text/html"))
                self.assertIn(b"30314", page)
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"fall\"\r\n\r\n{{\r\n--{boundary}--\r\n").encode()
        status, _, page = self.s.request("POST", "/v1/check", body, {"Content-Type": f"multipart/form-data; boundary={boundary}"})
        self.assertEqual(status, 422)
        self.assertIn(b"nicht gepr", page)

    def test_golden_single_and_batch(self):
        for fam in ("header", "formal", "internal", "filing", "a", "bc", "all"):
            cases = read_file(os.path.join(GOLDEN, f"{fam}.cases.jsonl"))
            want = [json.loads(l) for l in read_file(os.path.join(GOLDEN, f"{fam}.expected.jsonl")).splitlines()]
            with self.subTest(family=fam, endpoint="batch"):
                status, headers, body = self.s.request("POST", "/v1/batch", cases, {"Content-Type": "application/x-ndjson"})
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("Transfer-Encoding"), "chunked")
                _, out, _ = cli("--batch", os.path.join(GOLDEN, f"{fam}.cases.jsonl"))
                self.assertEqual(body, out)
            for n, (line, w) in enumerate(zip(cases.splitlines(), want), 1):
                with self.subTest(family=fam, line=n):
                    status, _, body = self.s.request("POST", "/v1/check", line, {"Content-Type": "application/json"})
                    self.assertEqual(status, 200)
                    got = json.loads(body)
                    for m in got["meldungen"]:
                        del m["text"]
                    self.assertTrue(same_document(got, w))

    def test_refused_cases_carry_the_cli_message(self):
        table = [
            ("unknown key", b'{"unterfallart": 50, "zeitraum": 2007, "wer": 1}'),
            ("year not registered", b'{"unterfallart": 50, "zeitraum": 2015}'),
            ("not ISO 8859-1", '{"unterfallart": 50, "zeitraum": 2007, "felder": {"3000901": "\u20ac"}}'.encode()),
            ("malformed", b'{"unterfallart": 50,\n "zeitraum": }'),
            ("repeated key", b'{"unterfallart": 50, "unterfallart": 50, "zeitraum": 2007}'),
            ("too deep", b"[" * 100 + b"]" * 100),
            ("not an object", b"42"),
            ("empty", b""),
            ("NUL outside a string", b'{"unterfallart": 50,\x00 "zeitraum": 2007}'),
        ]
        for name, case in table:
            with self.subTest(name):
                code, _, err = cli("-", stdin=case)
                self.assertEqual(code, 2)
                msg = err.decode().strip()
                self.assertTrue(msg.startswith("tarvix-check: <stdin>"), msg)
                msg = msg[len("tarvix-check: <stdin>"):]
                if msg[0] == ":" and msg[1].isdigit():
                    line, col, rest = msg[1:].split(":", 2)
                    msg = f"line {line}, column {col}:{rest}"
                else:
                    msg = msg[2:]
                status, headers, body = self.s.request("POST", "/v1/check", case, {"Content-Type": "application/json"})
                self.assertEqual(status, 422)
                self.assertEqual(json.loads(body), {"fehler": msg})

    def test_too_large(self):
        big = b'{"unterfallart": 50, "zeitraum": 2007, "langText": "' + b"x" * MIB + b'"}'
        status, _, body = self.s.request("POST", "/v1/check", big, {"Content-Type": "application/json"})
        self.assertEqual(status, 413)
        self.assertIn("1048576", json.loads(body)["fehler"])
        # Exactly the limit is still a case (refused by the reader for what it says, not for its size).
        status, _, _ = self.s.request("POST", "/v1/check", b" " * (MIB - 2) + b"{}", {"Content-Type": "application/json"})
        self.assertEqual(status, 422)
        # In a batch, the long line gets its error line and the batch goes on.
        ok = read_file(plain_cases()[0]).replace(b"\n", b"")
        status, _, body = self.s.request("POST", "/v1/batch", big + b"\n" + ok + b"\n", {"Content-Type": "application/x-ndjson"})
        lines = body.splitlines()
        self.assertEqual(status, 200)
        self.assertEqual(len(lines), 2)
        self.assertEqual(json.loads(lines[0]), {"zeile": 1, "fehler": f"the line is longer than {MIB} bytes, more than a case may have"})
        self.assertEqual(json.loads(lines[1])["zeile"], 2)

    def test_wrong_method_and_unknown_path(self):
        table = [("GET", "/v1/check", 405, "POST"), ("GET", "/v1/batch", 405, "POST"), ("POST", "/v1/health", 405, "GET"),
                 ("DELETE", "/v1/rules", 405, "GET"), ("PUT", "/", 405, "GET"), ("GET", "/v2/check", 404, None),
                 ("POST", "/v1/nothing", 404, None), ("GET", "/v1/check/", 404, None)]
        for method, path, want, allow in table:
            with self.subTest(method=method, path=path):
                status, headers, body = self.s.request(method, path, b"{}" if method != "GET" else None)
                self.assertEqual(status, want)
                self.assertIn("fehler", json.loads(body))
                if allow:
                    self.assertEqual(headers.get("Allow"), allow)

    def test_broken_requests_do_not_stop_the_service(self):
        junk = [b"GARBAGE\r\n\r\n", b"POST /v1/check HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
                b"POST /v1/check HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", b"\x00\xff" * 100 + b"\r\n\r\n",
                b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\n\r\n"]
        for j in junk:
            with socket.create_connection((LOOPBACK, self.s.port), timeout=5) as c:
                c.sendall(j)
                c.shutdown(socket.SHUT_WR)
                try:
                    while c.recv(65536):
                        pass
                except OSError:
                    pass
        status, _, _ = self.s.request("GET", "/v1/health")
        self.assertEqual(status, 200)

    def test_requests_together_in_one_send_or_split_across_sends(self):
        """Requests that come together are answered in order; one whose body comes later is
        answered as well, and so are those after it on the same connection."""
        case = marked("Muster")
        want = self.s.request("POST", "/v1/check", case, {"Content-Type": "application/json"})[2]

        def post(body, extra=b""):
            return (b"POST /v1/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extra +
                    b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)

        health = b"GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n"
        request = post(case)
        head_end = request.index(b"\r\n\r\n") + 4
        plans = {
            "three in one send": [request + health + request],
            "body after a pause, then one whole": [request[:head_end], request[head_end:], request],
            "head cut in two": [request[:20], request[20:]],
        }
        for name, sends in plans.items():
            with self.subTest(name):
                with socket.create_connection((LOOPBACK, self.s.port), timeout=10) as c:
                    for i, part in enumerate(sends):
                        if i:
                            time.sleep(0.1)
                        c.sendall(part)
                    expected = sum(p.count(b"HTTP/1.1\r\n") for p in sends)
                    answers = read_answers(c, expected)
                self.assertEqual(len(answers), expected)
                for status, body in answers:
                    self.assertEqual(status, 200)
                    if b'"status"' not in body:
                        self.assertEqual(body, want)
        # A request that asks to close the connection gets its answer before the close.
        with socket.create_connection((LOOPBACK, self.s.port), timeout=10) as c:
            c.sendall(post(case, b"Connection: close\r\n") + request)
            answers = read_answers(c, 2)
        self.assertEqual([(status, body == want) for status, body in answers], [(200, True)])

    def test_plain_checks_answered_byte_for_byte_as_cpp_httplib_answers_them(self):
        """The loop answers an ordinary POST /v1/check itself; a header it does not know sends the
        same request cpp-httplib's way. Both answers, status line, headers and body, are the same
        bytes, for every form, keep-alive or close, refusals, and requests that must not take
        the loop's own way (their answer would differ if they did)."""
        case = read_file(os.path.join(os.path.dirname(TESTS), "examples", "eine-meldung.json"))
        table = [
            ("json", case, b""),
            ("json asked", case, b"Accept: application/json\r\n"),
            ("text", case, b"Accept: text/plain\r\n"),
            ("html", case, b"Accept: text/html\r\n"),
            ("first known type in a list", case, b"Accept: image/png;q=0.9, text/plain ;q=0.5,text/html\r\n"),
            ("keep-alive asked", case, b"Connection: keep-alive\r\n"),
            ("close", case, b"Connection: close\r\n"),
            ("close in capitals", case, b"Connection: Close\r\n"),
            ("names in lower case, no blank", case, b"accept:text/plain\r\nuser-agent: t/1\r\n"),
            ("identity", case, b"Accept-Encoding: identity\r\n"),
            ("gzip asked", case, b"Accept-Encoding: gzip, deflate\r\n"),
            ("escaped Accept", case, b"Accept: text%2Fplain\r\n"),
            ("two Accept", case, b"Accept: text/plain\r\nAccept: text/html\r\n"),
            ("refused", b'{"unterfallart": 50, "zeitraum": 2007, ', b""),
            ("empty", b"", b""),
            ("at the limit", b" " * (MIB - 2) + b"{}", b""),
            ("over the limit", b" " * MIB + b"{}", b""),
        ]
        for name, body, extra in table:
            with self.subTest(name):
                count = 1 if b"lose" in extra or len(body) > MIB else 3
                own, theirs = both_ways(self.s.port, body, extra, count)
                self.assertEqual(len(own), count)
                self.assertEqual(own, theirs)
                self.assertTrue(own[0].startswith(b"HTTP/1.1 "))
        # A crash, a timeout and a full queue are compared in Workers.

    def test_many_requests_sent_ahead_are_all_answered_in_order(self):
        """A client that sends far more than it reads: the service stops reading it while its
        answers wait, and answers every request, in order."""
        bodies = [marked(f"Muster{i}") + b" " * 10000 for i in range(300)]
        wants = [self.s.request("POST", "/v1/check", b, {"Content-Type": "application/json"})[2] for b in bodies[:3]]
        stream = b"".join(b"POST /v1/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
                          + str(len(b)).encode() + b"\r\n\r\n" + b for b in bodies)
        self.assertGreater(len(stream), 2 * MIB)
        with socket.create_connection((LOOPBACK, self.s.port), timeout=60) as c:
            sender = threading.Thread(target=c.sendall, args=(stream,))
            sender.start()
            answers = read_answers(c, len(bodies))
            sender.join(60)
        self.assertEqual(len(answers), len(bodies))
        self.assertEqual({status for status, _ in answers}, {200})
        self.assertEqual([body for _, body in answers[:3]], wants)
        self.assertTrue(all(b"Muster%d" % i in body for i, (_, body) in enumerate(answers)))

    def test_batch_streams_each_answer_before_the_next_line(self):
        lines = [read_file(p).replace(b"\n", b"") for p in plain_cases()[:2]]
        with socket.create_connection((LOOPBACK, self.s.port), timeout=10) as c:
            c.sendall(b"POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-ndjson\r\n"
                      b"Transfer-Encoding: chunked\r\n\r\n")

            def chunk(data):
                c.sendall(b"%x\r\n%s\r\n" % (len(data), data))

            chunk(lines[0] + b"\n")
            got = b""
            while b'{"zeile":1' not in got:
                part = c.recv(65536)
                self.assertTrue(part, "the connection ended before the first answer")
                got += part
            self.assertNotIn(b'"zeile":2', got)
            chunk(lines[1] + b"\n")
            c.sendall(b"0\r\n\r\n")
            while not got.endswith(b"0\r\n\r\n"):
                part = c.recv(65536)
                self.assertTrue(part)
                got += part
            self.assertIn(b'{"zeile":2', got)

    def test_batch_client_gone_midway_leaves_the_service_whole(self):
        # The answer is larger than the socket buffers hold, so that the service is still writing it
        # (and still checking) when the client goes; its batch is broken off, the next one is whole.
        lines = [read_file(p).replace(b"\n", b"") for p in plain_cases()]
        body = b"".join(lines[i % len(lines)] + b"\n" for i in range(3000))
        before = self.s.log_text().count(" POST /v1/batch ")
        c = socket.create_connection((LOOPBACK, self.s.port), timeout=10)

        def send():
            # The service reads the body no faster than it answers: it is sent while the answer is read.
            try:
                c.sendall(b"POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-ndjson\r\n"
                          b"Content-Length: %d\r\n\r\n" % len(body) + body)
            except OSError:
                pass  # the connection was closed below

        sender = threading.Thread(target=send)
        sender.start()
        try:
            got = b""
            while b'{"zeile":2,' not in got:
                part = c.recv(65536)
                self.assertTrue(part, "the connection ended before the first answers")
                got += part
        finally:
            c.shutdown(socket.SHUT_RDWR)
            c.close()
            sender.join(20)
        small = b"".join(lines[i % len(lines)] + b"\n" for i in range(5))
        status, _, answer = self.s.request("POST", "/v1/batch", small, {"Content-Type": "application/x-ndjson"})
        self.assertEqual(status, 200)
        self.assertEqual(answer.count(b'{"zeile":'), 5)
        # The broken batch has ended too: its access line is written once its threads are done.
        deadline = time.monotonic() + 20
        while self.s.log_text().count(" POST /v1/batch ") < before + 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.s.log_text().count(" POST /v1/batch "), before + 2)
        status, _, _ = self.s.request("GET", "/v1/health")
        self.assertEqual(status, 200)

    def test_batch_body_ending_before_its_length_has_no_last_chunk(self):
        # The client stops sending before the length it announced: the lines that came are
        # answered, but the chunked answer is left without its end, so that it cannot pass for
        # the answer to the whole body. A body that comes whole ends with the last chunk.
        lines = [read_file(p).replace(b"\n", b"") for p in plain_cases()][:3]
        body = b"".join(l + b"\n" for l in lines)
        for announced, whole in ((len(body), True), (len(body) + 100, False)):
            with self.subTest(whole=whole):
                c = socket.create_connection((LOOPBACK, self.s.port), timeout=20)
                try:
                    c.sendall(b"POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-ndjson\r\n"
                              b"Connection: close\r\nContent-Length: %d\r\n\r\n" % announced + body)
                    c.shutdown(socket.SHUT_WR)
                    answer = read_to_end(c)
                finally:
                    c.close()
                self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer[:100])
                self.assertEqual(answer.count(b'{"zeile":'), 3)
                self.assertEqual(answer.endswith(b"\r\n0\r\n\r\n"), whole, answer[-40:])

    def test_access_log_one_line_per_request_without_case_content(self):
        marker = "Geheimname-4711"
        before = len(self.s.access_lines())
        self.s.request("POST", "/v1/check", marked(marker), {"Content-Type": "application/json"})
        self.s.request("POST", "/v1/batch", marked(marker) + b"\n" + marked(marker), {"Content-Type": "application/x-ndjson"})
        time.sleep(0.1)
        lines = self.s.access_lines()[before:]
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^\S+Z POST /v1/check 200 [0-9.]+ms 1$")
        self.assertRegex(lines[1], r"^\S+Z POST /v1/batch 200 [0-9.]+ms 2$")
        self.assertNotIn(marker, self.s.log_text())


class Workers(unittest.TestCase):
    """One worker with the crashing plug-in, no queue, short limits: crash, timeout, overload, slow client."""

    @classmethod
    def setUpClass(cls):
        cls.s = Service(PROGRAM, "--plugin", CRASHING, "--jobs", "1", "--queue", "0", "--case-timeout", "0.5",
                        "--timeout", "1")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def check(self, case):
        return self.s.request("POST", "/v1/check", case, {"Content-Type": "application/json"})

    def test_crash_costs_only_its_request(self):
        before = self.s.workers()
        status, _, body = self.check(marked("ABSTURZ"))
        self.assertEqual(status, 500)
        self.assertIn("signal 6 (SIGABRT)", json.loads(body)["fehler"])
        self.assertEqual(self.check(marked("Muster"))[0], 200)
        self.assertEqual(len(self.s.workers()), 1)
        self.assertNotEqual(self.s.workers(), before)

    def test_crash_in_a_batch_as_the_cli_says(self):
        batch = marked("A") + b"\n" + marked("ABSTURZ") + b"\n" + marked("B") + b"\n"
        status, _, body = self.s.request("POST", "/v1/batch", batch, {"Content-Type": "application/x-ndjson"})
        self.assertEqual(status, 200)
        _, out, _ = cli("--plugin", CRASHING, "--batch", "-", "--jobs", "2", stdin=batch)
        self.assertEqual(body, out)

    def test_case_timeout(self):
        t0 = time.monotonic()
        status, _, body = self.check(marked("LANGSAM"))
        self.assertEqual(status, 504)
        self.assertIn("fehler", json.loads(body))
        self.assertLess(time.monotonic() - t0, 0.95)  # ended at its limit, not after the second it sleeps
        self.assertEqual(self.check(marked("Muster"))[0], 200)

    def test_queue_full(self):
        slow = threading.Thread(target=self.check, args=(marked("LANGSAM"),))
        slow.start()
        time.sleep(0.2)
        status, headers, body = self.check(marked("Muster"))
        slow.join(10)
        self.assertEqual(status, 503)
        self.assertEqual(headers.get("Retry-After"), "1")
        self.assertIn("fehler", json.loads(body))

    def test_worker_errors_answered_byte_for_byte_as_cpp_httplib_answers_them(self):
        for name, marker in (("crash", "ABSTURZ"), ("timeout", "LANGSAM")):
            with self.subTest(name):
                own, theirs = both_ways(self.s.port, marked(marker), b"", 1)
                self.assertEqual(own, theirs)
                self.assertRegex(own[0], rb"^HTTP/1.1 50[04] ")
        with self.subTest("queue full"):
            slow = threading.Thread(target=self.check, args=(marked("LANGSAM"),))
            slow.start()
            time.sleep(0.2)
            own, theirs = both_ways(self.s.port, marked("Muster"), b"", 1)
            slow.join(10)
            self.assertEqual(own, theirs)
            self.assertIn(b"\r\nRetry-After: 1\r\n", own[0])

    def test_slow_client_is_cut_off_without_holding_up_others(self):
        def stalled(c):
            c.sendall(b"{")

        def trickle(c):
            for _ in range(20):
                c.sendall(b" ")
                time.sleep(0.2)

        def send_quietly(send, c):
            try:
                send(c)
            except OSError:
                pass  # cut off

        for name, send in (("stalled", stalled), ("trickle", trickle)):
            with self.subTest(name):
                c = socket.create_connection((LOOPBACK, self.s.port), timeout=10)
                c.sendall(b"POST /v1/check HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n")
                t = threading.Thread(target=send_quietly, args=(send, c))
                t0 = time.monotonic()
                t.start()
                time.sleep(0.1)
                status, _, _ = self.check(marked("Muster"))
                self.assertEqual(status, 200)
                self.assertLess(time.monotonic() - t0, 0.9)
                answer = b""
                try:
                    while b"\r\n\r\n" not in answer:
                        part = c.recv(4096)
                        if not part:
                            break
                        answer += part
                except OSError:
                    pass
                waited = time.monotonic() - t0
                t.join(10)
                c.close()
                self.assertTrue(answer.startswith(b"HTTP/1.1 408"), answer[:100])
                self.assertLess(waited, 3.5)


def allowed_processors(status_path):
    """The processors a process or thread may run on, from its Cpus_allowed_list ("0-3,5")."""
    with open(status_path) as f:
        text = next(line for line in f if line.startswith("Cpus_allowed_list:")).split(":", 1)[1].strip()
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


@unittest.skipIf(len(os.sched_getaffinity(0)) < 2, "needs two processors")
class Processors(unittest.TestCase):
    def test_each_worker_on_a_processor_of_its_own_and_the_service_on_all(self):
        s = Service(PROGRAM, "--jobs", "2")
        try:
            workers = sorted(s.workers())
            self.assertEqual(len(workers), 2)
            bound = [allowed_processors(f"/proc/{w}/status") for w in workers]
            self.assertEqual([len(b) for b in bound], [1, 1])
            self.assertNotEqual(bound[0], bound[1])
            # Only the two pools' threads are bound; the threads answering connections may run
            # anywhere the service may.
            tasks = [allowed_processors(f"/proc/{s.proc.pid}/task/{t}/status")
                     for t in os.listdir(f"/proc/{s.proc.pid}/task")]
            self.assertEqual(sorted(sorted(t) for t in tasks if t in bound), sorted(sorted(b) for b in bound))
            self.assertEqual(sum(1 for t in tasks if t == os.sched_getaffinity(0)), len(tasks) - 2)
            # A worker's replacement runs where it ran.
            os.kill(workers[0], signal.SIGKILL)
            replacement = set()
            for _ in range(200):  # at most 10 s
                replacement = s.workers() - set(workers)
                if replacement:
                    break
                time.sleep(0.05)
            self.assertEqual(len(replacement), 1)
            self.assertEqual(allowed_processors(f"/proc/{replacement.pop()}/status"), bound[0])
            for _ in range(4):
                self.assertEqual(s.request("POST", "/v1/check", marked("Muster"),
                                           {"Content-Type": "application/json"})[0], 200)
        finally:
            s.close()


class Load(unittest.TestCase):
    def test_concurrent_clients_equal_the_cli(self):
        n = int(os.environ.get("SERVE_LOAD_CASES", "20000"))
        cases = generated_cases(n)
        want = expected_lines(cases)
        self.assertEqual(len(want), n)
        s = Service(PROGRAM, "--jobs", "4", "--queue", "64")
        try:
            t0 = time.monotonic()
            got = run_clients(s, cases, clients=32, deadline_s=240)
            took = time.monotonic() - t0
        finally:
            self.assertEqual(s.stop(), 0)
            s.close()
        print(f"\nload: {n} cases from 32 clients in {took:.1f} s ({n / took:.0f} requests/s)", file=sys.stderr)
        self.assertEqual(len(got), n)
        bad = [i for i in range(n) if got[i][0] != 200 or not same_document(got[i][1], want[i])]
        self.assertEqual([(i, got[i][0], got[i][1][:300], want[i][:300]) for i in bad[:3]], [])

    def test_worker_killed_during_load(self):
        n = 3000
        cases = generated_cases(n, seed=5)
        want = expected_lines(cases)
        s = Service(PROGRAM, "--jobs", "3")
        killed = []

        def kill_one(done):
            if done == 300 and not killed:
                pid = sorted(s.workers())[0]
                killed.append(pid)
                os.kill(pid, signal.SIGKILL)

        try:
            got = run_clients(s, cases, clients=8, deadline_s=120, on_response=kill_one)
            after = s.workers()
            status, _, body = s.request("GET", "/v1/health")
        finally:
            s.close()
        self.assertEqual(len(killed), 1)
        self.assertEqual(len(got), n)
        failed = [i for i in range(n) if got[i][0] != 200]
        self.assertLessEqual(len(failed), 1, [(i, got[i][0], got[i][1][:200]) for i in failed])
        for i in failed:
            self.assertEqual(got[i][0], 500)
            self.assertIn("signal 9", json.loads(got[i][1])["fehler"])
        self.assertTrue(all(same_document(got[i][1], want[i]) for i in range(n) if i not in failed))
        self.assertEqual(len(after), 3)
        self.assertNotIn(killed[0], after)
        self.assertEqual(json.loads(body)["workers"], 3)

    def test_stop_during_load_loses_no_answered_request(self):
        cases = generated_cases(4000, seed=9)
        want = expected_lines(cases)
        s = Service(PROGRAM, "--jobs", "2")
        stopped = []

        def stop_once(done):
            if done >= 200 and not stopped:
                stopped.append(True)
                s.proc.send_signal(signal.SIGTERM)

        try:
            got = run_clients(s, cases, clients=8, deadline_s=60, on_response=stop_once)
            code = s.stop()
            log = s.access_lines()
        finally:
            s.close()
        self.assertEqual(code, 0)
        answered = {i: r for i, r in got.items() if r[0] is not None}
        self.assertGreaterEqual(len(answered), 200)
        self.assertLess(len(answered), len(cases))
        for i, (status, body) in answered.items():
            self.assertEqual(status, 200)
            self.assertTrue(same_document(body, want[i]))
        # Every request the service answered reached its client.
        self.assertEqual(len([l for l in log if " POST /v1/check " in l]), len(answered))

    def test_clients_connecting_at_once_while_none_is_taken_are_all_served(self):
        """While the service takes no connection (here: stopped), 64 clients connect at once:
        every connection is made by the kernel and answered once the service goes on."""
        n = 64
        s = Service(PROGRAM, "--jobs", "1")
        socks, made = [], set()
        try:
            os.kill(s.proc.pid, signal.SIGSTOP)
            try:
                for _ in range(n):
                    c = socket.socket()
                    socks.append(c)
                    c.setblocking(False)
                    c.connect_ex((LOOPBACK, s.port))
                deadline = time.monotonic() + 3
                while len(made) < n and time.monotonic() < deadline:
                    _, ready, _ = select.select([], [c for c in socks if c not in made], [], 0.1)
                    made.update(c for c in ready if c.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0)
            finally:
                os.kill(s.proc.pid, signal.SIGCONT)
            self.assertEqual(len(made), n)
            for c in socks:
                c.settimeout(30)
                c.sendall(b"GET /v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            answers = [read_to_end(c)[:15] for c in socks]
            self.assertEqual(answers, [b"HTTP/1.1 200 OK"] * n)
        finally:
            for c in socks:
                c.close()
            self.assertEqual(s.stop(), 0)
            s.close()


class Configuration(unittest.TestCase):
    def test_writes_saved_in_answer_order_as_the_cli(self):
        cases = [read_file(os.path.join(CASES, "filing_o_passed.json"))]
        for n in range(5):
            d = json.loads(cases[0])
            d["bufaNummer"] = 2740 + n
            cases.append(json.dumps(d).encode())
        served, by_cli = tempfile.mkdtemp(), tempfile.mkdtemp()
        try:
            s = Service(PROGRAM, "--jobs", "3", "--config-dir", served)
            try:
                for case in cases:
                    status, _, body = s.request("POST", "/v1/check", case, {"Content-Type": "application/json"})
                    self.assertEqual(status, 200)
                    k = json.loads(body)["konfiguration"]
                    self.assertEqual([w["schluessel"] for w in k], ["ZQINTERN.Ordnungsbegriff"])
                    # Saved by the time the answer is there.
                    self.assertIn(k[0]["wert"], read_file(os.path.join(served, "zq.ini")).decode())
            finally:
                self.assertEqual(s.stop(), 0)
                s.close()
            for case in cases:
                cli("--config-dir", by_cli, "-", stdin=case)
            self.assertEqual(read_file(os.path.join(served, "zq.ini")), read_file(os.path.join(by_cli, "zq.ini")))
            self.assertEqual(sorted(os.listdir(served)), ["zq.ini"])  # no temporary file left
        finally:
            shutil.rmtree(served)
            shutil.rmtree(by_cli)

    def test_address_in_use_and_sigint(self):
        s = Service(PROGRAM, "--jobs", "1")
        try:
            code, _, err = cli("serve", "--listen", f"{LOOPBACK}:{s.port}", "--jobs", "1")
            self.assertEqual(code, 2)
            self.assertIn("cannot listen", err.decode())
            self.assertEqual(s.request("GET", "/v1/health")[0], 200)
        finally:
            self.assertEqual(s.stop(signal.SIGINT), 0)
            s.close()

    def test_unusable_options(self):
        table = [["--jobs", "0x"], ["--listen", "nirgends"], ["--config-dir", "/nonexistent/dir"],
                 ["--plugin", "/nonexistent.so"], ["--timeout", "0"], ["--bogus"]]
        for args in table:
            with self.subTest(args=args):
                code, out, err = cli("serve", "--listen", f"{LOOPBACK}:0", *args)
                self.assertEqual(code, 2)
                self.assertEqual(len(err.decode().strip().splitlines()), 1, err)


if __name__ == "__main__":
    PROGRAM, CRASHING = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
