#!/usr/bin/env python3
"""The vendor's web application as the product meets it, for the end-to-end test.

  vendor_fixture.py serve --cert C --key K --page P --result R --ready F [--port N] [--limit S]
      HTTPS on 127.0.0.1: GET / answers the page; POST /result stores the body in R (written
      whole, then renamed). Writes F once listening; ends by itself after S seconds.
  vendor_fixture.py check-result R --queues Q...
      Compares the page's outcomes with what the product must have answered, Q being the
      queues that `impresoras` must list.
  vendor_fixture.py check-jobs CAPTURE_DIR Q...
      The capture backend's jobs, oldest first, must be one per queue Q in that order, each
      holding the bytes 0..255 exactly, titled "Zentrova".
"""

import argparse
import http.server
import json
import os
import pathlib
import ssl
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "vendor-fixture"

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        self.server.log("%s %s" % (self.address_string(), format % args))

    def answer(self, status, body=b"", content_type="text/plain; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        if self.path == "/":
            self.answer(200, self.server.page, "text/html; charset=utf-8")
        else:
            self.answer(404, b"not found\n")

    do_HEAD = do_GET

    def do_POST(self):
        if self.path != "/result":
            self.answer(404, b"not found\n")
            return
        length = int(self.headers.get("Content-Length", "0"))
        if length < 0 or length > 1 << 20:
            self.answer(413, b"too large\n")
            return
        body = self.rfile.read(length)
        part = self.server.result_path.with_suffix(".part")
        part.write_bytes(body)
        part.replace(self.server.result_path)
        self.answer(204)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def log(self, line):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(line + "\n")

    # The handshake runs on the connection's own thread; a refused one is logged, so that the
    # test can tell a client that did not trust the certificate from one that never came.
    def finish_request(self, request, client_address):
        try:
            request.settimeout(30)
            request = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.log("%s tls handshake failed: %s" % (client_address[0], e))
            return
        super().finish_request(request, client_address)


def serve(args):
    server = Server(("127.0.0.1", args.port), Handler)
    server.page = pathlib.Path(args.page).read_bytes()
    server.result_path = pathlib.Path(args.result)
    server.log_path = pathlib.Path(args.result).with_name("vendor-requests.log")
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(args.cert, args.key)
    # Bounded: the fixture never outlives its test.
    timer = threading.Timer(args.limit, server.shutdown)
    timer.daemon = True
    timer.start()
    pathlib.Path(args.ready).write_text(str(os.getpid()))
    server.serve_forever()
    return 0


def check_result(args):
    outcomes = json.loads(pathlib.Path(args.result).read_text(encoding="utf-8"))
    expected = {
        "interface": True,
        "impresoras": {"ok": True, "value": args.queues},
        "named": {"ok": True, "value": None},
        "default": {"ok": True, "value": None},
        "missing": {"ok": False, "error": 'No se pudo abrir la impresora "nope"'},
        "forbidden": {"ok": False,
                      "error": "Command builtin:window/set_title not allowed by ACL"},
    }
    failures = []
    for key, want in expected.items():
        got = outcomes.get(key)
        if got != want:
            failures.append("%s: expected %s, got %s" % (key, json.dumps(want), json.dumps(got)))
    if failures:
        print("the page's outcomes differ:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    return 0


def check_jobs(args):
    folder = pathlib.Path(args.capture)
    titles = sorted(folder.glob("*.title"), key=lambda p: int(p.stem.rsplit("-", 1)[1]))
    jobs = [(p.stem.rsplit("-", 1)[0], p.read_bytes(), p.with_suffix(".data").read_bytes())
            for p in titles]
    failures = []
    if [queue for queue, _, _ in jobs] != args.queues:
        failures.append("jobs on queues %s, expected %s"
                        % ([queue for queue, _, _ in jobs], args.queues))
    for queue, title, data in jobs:
        if title != b"Zentrova":
            failures.append("job on %s titled %r" % (queue, title))
        if data != bytes(range(256)):
            failures.append("job on %s holds %d bytes, not 0..255: %s..."
                            % (queue, len(data), data[:16].hex()))
    if failures:
        print("the captured jobs differ:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    s = commands.add_parser("serve")
    for name in ("cert", "key", "page", "result", "ready"):
        s.add_argument("--" + name, required=True)
    s.add_argument("--port", type=int, default=443)
    s.add_argument("--limit", type=float, default=240)
    r = commands.add_parser("check-result")
    r.add_argument("result")
    r.add_argument("--queues", nargs="+", required=True)
    j = commands.add_parser("check-jobs")
    j.add_argument("capture")
    j.add_argument("queues", nargs="+")
    args = parser.parse_args()
    return {"serve": serve, "check-result": check_result, "check-jobs": check_jobs}[args.command](
        args)


if __name__ == "__main__":
    sys.exit(main())
