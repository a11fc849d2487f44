#!/usr/bin/env python3
"""A stand-in for a Davis WeatherLink Live on a loopback address.

It answers GET /v1/current_conditions on port 80 with recorded JSON documents
and accepts (and holds) TCP connections on port 22222, like the device.

Usage: fake_weatherlink_live.py --fixtures DIR --state DIR

It binds the first free loopback address it finds (127.x.y.z, never anything
else), then prints "READY <address>" on standard output. When port 80 cannot be
bound at all it prints "UNAVAILABLE <reason>" and exits with status 3.

What each request gets is read, at the time of the request, from the file
<state>/reply, one line:
    <fixture>                  status 200 with the fixture file's bytes
    status <code> <fixture>    that status with the fixture's bytes
    truncate <fixture>         announces the full length, sends half, closes
    oversize                   status 200 with a body of 1 MiB of JSON padding
    close                      closes the connection without answering
    hang                       answers nothing for 20 seconds
    endless-chunked            status 200 and a chunked body that never ends
    endless-headers            a status line and header lines that never end
Each request line and its headers are appended to <state>/requests.log.
"""
import argparse
import http.server
import os
import random
import socket
import socketserver
import sys
import threading
import time


def start_server(port):
    """Starts the HTTP server on a free 127.x.y.z address at `port`."""
    last_error = None
    for _ in range(200):
        addr = f"127.{random.randint(1, 254)}.{random.randint(1, 254)}.{random.randint(2, 254)}"
        try:
            return addr, Server((addr, port), Handler)
        except OSError as e:
            last_error = e
    raise OSError(last_error)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    fixtures = "."
    state = "."

    def log_message(self, fmt, *args):
        pass

    def _record(self):
        with open(os.path.join(self.state, "requests.log"), "a", encoding="utf-8") as f:
            f.write(self.requestline + "\n")
            for k, v in self.headers.items():
                f.write(f"{k}: {v}\n")
            f.write("\n")

    def _reply_spec(self):
        try:
            with open(os.path.join(self.state, "reply"), encoding="utf-8") as f:
                return f.read().strip()
        except OSError:
            return "current_conditions.json"

    def _fixture(self, name):
        name = os.path.basename(name)
        with open(os.path.join(self.fixtures, name), "rb") as f:
            return f.read()

    def _send(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        self._record()
        if self.path.split("?")[0] != "/v1/current_conditions":
            self._send(404, b'{"data":null,"error":{"code":404,"message":"not found"}}')
            return
        spec = self._reply_spec().split()
        if not spec:
            spec = ["current_conditions.json"]
        if spec[0] == "status":
            self._send(int(spec[1]), self._fixture(spec[2]))
        elif spec[0] == "truncate":
            body = self._fixture(spec[1])
            self._send(200, body[: len(body) // 2], length=len(body))
            self.close_connection = True
        elif spec[0] == "oversize":
            body = b'{"data":{"conditions":[],"pad":"' + b"x" * (1024 * 1024) + b'"}}'
            self._send(200, body)
        elif spec[0] == "close":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif spec[0] == "endless-chunked":
            self._endless(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          b"Transfer-Encoding: chunked\r\n\r\n",
                          b"10000\r\n" + b" " * 0x10000 + b"\r\n")
        elif spec[0] == "endless-headers":
            self._endless(b"HTTP/1.1 200 OK\r\n", b"X-Padding: " + b"x" * 1000 + b"\r\n")
        elif spec[0] == "hang":
            time.sleep(20)
            self.close_connection = True
        else:
            self._send(200, self._fixture(spec[0]))


    def _endless(self, head, piece):
        """Sends `head`, then `piece` over and over until the client leaves
        (or 60 seconds pass)."""
        self.close_connection = True
        deadline = time.monotonic() + 60
        try:
            self.wfile.write(head)
            while time.monotonic() < deadline:
                self.wfile.write(piece)
        except OSError:
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = False


def hold_tcp(srv):
    """Accepts connections on the device's TCP port and keeps them open."""
    held = []
    while True:
        conn, _ = srv.accept()
        held.append(conn)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--state", required=True)
    args = ap.parse_args()
    Handler.fixtures = args.fixtures
    Handler.state = args.state
    try:
        addr, httpd = start_server(80)
    except OSError as e:
        print(f"UNAVAILABLE {e}", flush=True)
        sys.exit(3)
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind((addr, 22222))
    tcp.listen(8)
    threading.Thread(target=hold_tcp, args=(tcp,), daemon=True).start()
    print(f"READY {addr}", flush=True)
    httpd.serve_forever()


if __name__ == "__main__":
    main()
