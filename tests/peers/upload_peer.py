#!/usr/bin/env python3
"""A scripted HTTP/HTTPS server on 127.0.0.1 for the upload tests.

Usage: upload_peer.py [--tls CERT KEY]
Prints "PORT <n>" on standard output, then one JSON line per event:
  {"event": "request", "target": "<request target as sent>", "host": "<Host>"}
  {"event": "sent", "bytes": <n>}       (after a "size" answer ends)
Standard input takes one JSON command per line; the server ends when it closes:
  {"rules": [RULE, ...], "default": ANSWER}
A request gets the answer of the first rule whose "match" text is in its
target and whose "times" (when given) is not used up; otherwise the default.
An ANSWER is one of
  {"status": 200, "body": "success\\n"}   (body as Latin-1 text)
  {"silence": true}                      (never answers; waits for the client to go)
  {"dribble": SECONDS, "length": N}      (headers, then one byte every SECONDS)
  {"size": N}                            (a body of N bytes, as fast as the client reads)
  {"redirect": "<address>"}              (302 to the address)
"""
import http.server
import json
import select
import ssl
import sys
import threading
import time

lock = threading.Lock()
script = {"rules": [], "default": {"status": 200, "body": "success\n"}}


def emit(event):
    with lock:
        sys.stdout.write(json.dumps(event) + "\n")
        sys.stdout.flush()


def answer_for(target):
    with lock:
        for rule in script["rules"]:
            if rule.get("match", "") in target and rule.get("times", 1) > 0:
                if "times" in rule:
                    rule["times"] -= 1
                return rule["answer"]
        return script["default"]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def client_gone(self, timeout):
        readable, _, _ = select.select([self.connection], [], [], timeout)
        if not readable:
            return False
        try:
            return self.connection.recv(1) == b""
        except (OSError, ssl.SSLError):
            return True

    def do_GET(self):
        emit({"event": "request", "target": self.path, "host": self.headers.get("Host", "")})
        a = answer_for(self.path)
        try:
            if a.get("silence"):
                deadline = time.monotonic() + 120
                while time.monotonic() < deadline and not self.client_gone(0.2):
                    pass
                self.close_connection = True
            elif "dribble" in a:
                self.send_response(200)
                self.send_header("Content-Length", str(a["length"]))
                self.end_headers()
                self.wfile.flush()
                for _ in range(a["length"]):
                    if self.client_gone(a["dribble"]):
                        break
                    self.wfile.write(b"x")
                    self.wfile.flush()
                self.close_connection = True
            elif "size" in a:
                self.send_response(200)
                self.send_header("Content-Length", str(a["size"]))
                self.end_headers()
                sent, chunk = 0, b"y" * 65536
                try:
                    while sent < a["size"]:
                        n = min(len(chunk), a["size"] - sent)
                        self.wfile.write(chunk[:n])
                        sent += n
                    self.wfile.flush()
                except (OSError, ssl.SSLError):
                    pass
                emit({"event": "sent", "bytes": sent})
                self.close_connection = True
            elif "redirect" in a:
                self.send_response(302)
                self.send_header("Location", a["redirect"])
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                body = a.get("body", "").encode("latin-1")
                self.send_response(a.get("status", 200))
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
        except (OSError, ssl.SSLError):
            self.close_connection = True


def main(argv):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(argv) >= 3 and argv[0] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(argv[1], argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        command = json.loads(line)
        with lock:
            script["rules"] = command.get("rules", [])
            script["default"] = command.get("default", script["default"])
        emit({"event": "ready"})
    server.shutdown()


if __name__ == "__main__":
    main(sys.argv[1:])
