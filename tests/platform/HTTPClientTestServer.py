#!/usr/bin/env python3
"""A loopback HTTP(S) peer for tests.

Answers from a routes file (read afresh for every request) and records every
request it receives as one JSON line in a log file before it answers, so a
test that made a synchronous request finds it there.

usage: HTTPClientTestServer.py ROUTES LOG [CERT KEY]
Prints "PORT <n>" once it listens on 127.0.0.1.
Route fields: status, body, body_base64 (a body of any bytes), headers
(object), hang (true: never answer), declaredLength (a Content-Length other
than the body's), stallAfterBody (true: send the body, then nothing more while
the connection stays open).
"""
import base64
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROUTES, LOG = sys.argv[1], sys.argv[2]
HANG_FIFO = LOG + ".hang"
CERT = sys.argv[3] if len(sys.argv) > 4 else None
KEY = sys.argv[4] if len(sys.argv) > 4 else None
log_lock = threading.Lock()
stop = threading.Event()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        }
        with log_lock:
            with open(LOG, "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")
        try:
            with open(ROUTES, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path) or routes.get(self.path.split("?")[0])
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("hang"):
            # Tell the test through its pipe, then never answer.
            with open(HANG_FIFO, "w", encoding="utf-8") as f:
                f.write("HANG %s\n" % self.path)
            stop.wait(60)
            return
        if "body_base64" in route:
            data = base64.b64decode(route["body_base64"])
        else:
            data = route.get("body", "").encode("utf-8")
        self.send_response(int(route.get("status", 200)))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        declared = route.get("declaredLength")
        self.send_header("Content-Length", str(len(data) if declared is None else declared))
        self.end_headers()
        self.wfile.write(data)
        if route.get("stallAfterBody"):
            # Part of the reply, then silence until the client gives up.
            self.wfile.flush()
            stop.wait(60)

    do_GET = answer
    do_POST = answer
    do_PUT = answer
    do_DELETE = answer


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if CERT:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
sys.stdout.write("PORT %d\n" % server.server_address[1])
sys.stdout.flush()


def watch_stdin():
    # The test closes our stdin (or dies): stop serving.
    sys.stdin.read()
    stop.set()
    server.shutdown()


threading.Thread(target=watch_stdin, daemon=True).start()
server.serve_forever()
