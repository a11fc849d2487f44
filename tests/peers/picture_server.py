#!/usr/bin/env python3
"""A picture server on 127.0.0.1 for the imagery and remote webcam tests.

Usage: picture_server.py <folder>
Prints "PORT <n>" once it listens and ends when its standard input closes.

  /files/<name>      the file <name> of <folder>
  /notpicture        a short HTML page
  /slow              headers, then nothing
  /silent            nothing at all (the connection stays open)
  /trickle           one byte every 0.1 s, for ever
  /endless           a body without a length that never ends
  /huge              a declared length of 1 GiB (nothing follows)
  /redirect/<n>      a chain of n redirects ending at /files/picture.jpg
  /tofile            a redirect to file:///etc/hostname
  /count             how many requests of /files/ were served
"""
import http.server
import os
import sys
import threading
import time

FOLDER = "."
served = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, code, length=None, kind="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        if length is not None:
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Connection", "close")
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()

    def do_GET(self):
        global served
        path = self.path.split("?")[0]
        try:
            if path.startswith("/files/"):
                name = os.path.basename(path[len("/files/"):])
                try:
                    with open(os.path.join(FOLDER, name), "rb") as f:
                        body = f.read()
                except OSError:
                    self.head(404, 0)
                    return
                with lock:
                    served += 1
                self.head(200, len(body), "image/jpeg")
                self.wfile.write(body)
            elif path == "/count":
                with lock:
                    body = str(served).encode()
                self.head(200, len(body), "text/plain")
                self.wfile.write(body)
            elif path == "/notpicture":
                body = b"<html><body>not a picture</body></html>"
                self.head(200, len(body), "image/jpeg")
                self.wfile.write(body)
            elif path == "/slow":
                self.head(200, 1000)
                self.wfile.flush()
                time.sleep(60)
            elif path == "/silent":
                time.sleep(60)
            elif path == "/trickle":
                self.head(200, 100000)
                for _ in range(100000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.1)
            elif path == "/endless":
                self.head(200)
                chunk = b"\xff" * 65536
                while True:
                    self.wfile.write(chunk)
            elif path == "/huge":
                self.head(200, 1 << 30)
                self.wfile.flush()
                time.sleep(30)
            elif path.startswith("/redirect/"):
                n = int(path[len("/redirect/"):] or "0")
                target = "/files/picture.jpg" if n <= 1 else "/redirect/%d" % (n - 1)
                self.head(302, 0, extra=(("Location", target),))
            elif path == "/tofile":
                self.head(302, 0, extra=(("Location", "file:///etc/hostname"),))
            else:
                self.head(404, 0)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main(folder):
    global FOLDER
    FOLDER = folder
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main(sys.argv[1])
