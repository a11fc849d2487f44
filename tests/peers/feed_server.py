#!/usr/bin/env python3
"""A static HTTP server on 127.0.0.1 for the update-check tests.

Usage: feed_server.py <folder>
Serves the files of <folder> on a free port, prints "PORT <n>" on standard
output, and ends when its standard input closes.
"""
import functools
import http.server
import sys
import threading


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main(folder):
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main(sys.argv[1])
