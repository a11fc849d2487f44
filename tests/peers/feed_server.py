#!/usr/bin/env python3
"""A static HTTP server on 127.0.0.1 for the update-check tests.

Usage: feed_server.py <folder> [--tls CERT KEY]
Serves the files of <folder> on a free port (over TLS with the certificate and
key given), prints "PORT <n>" on standard output, and ends when its standard
input closes.
"""
import functools
import http.server
import ssl
import sys
import threading


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main(folder, tls=None):
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[3:5] if len(sys.argv) >= 5 and sys.argv[2] == "--tls" else None)
