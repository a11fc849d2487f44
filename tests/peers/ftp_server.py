#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the upload tests (pyftpdlib).

Usage: ftp_server.py <root folder> [--tls <cert.pem> <key.pem>] [--silent] [--one-login]
The account's user name and password come from the environment
(FTP_PEER_USER, FTP_PEER_PASSWORD), so any characters work. Listens on a free
port, prints "PORT <n>" on standard output and ends when its standard input
closes. With --tls the server offers explicit TLS (AUTH TLS) and, like a
careful host, requires it on both channels. With --silent it accepts
connections and never answers (a server that hangs). With --one-login it
refuses a second control connection while one is open.
"""
import os
import socket
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def wait_for_stdin_close(on_close):
    def run():
        sys.stdin.read()
        on_close()
    t = threading.Thread(target=run, daemon=True)
    t.start()


def silent():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    print("PORT %d" % s.getsockname()[1], flush=True)
    held = []

    def accept():
        while True:
            try:
                held.append(s.accept()[0])
            except OSError:
                return
    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()
    s.close()


def main(argv):
    if "--silent" in argv:
        silent()
        return
    root = argv[1]
    auth = DummyAuthorizer()
    auth.add_user(os.environ.get("FTP_PEER_USER", "user"),
                  os.environ.get("FTP_PEER_PASSWORD", "secret"), root, perm="elradfmwMT")
    handler = FTPHandler
    if "--tls" in argv:
        from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler

        class DTP(TLS_DTPHandler):
            # 1.5.7 closes a data channel that is still in its TLS handshake.
            def readable(self):
                return self._ssl_accepting or self._ssl_want_read or super().readable()

        i = argv.index("--tls")

        class Handler(TLS_FTPHandler):
            certfile = argv[i + 1]
            keyfile = argv[i + 2]
            dtp_handler = DTP
            tls_control_required = True
            tls_data_required = True
        handler = Handler
    handler.authorizer = auth
    handler.passive_ports = None
    handler.banner = "skyloom test peer"
    server = FTPServer(("127.0.0.1", 0), handler)
    if "--one-login" in argv:
        server.max_cons_per_ip = 1
    print("PORT %d" % server.address[1], flush=True)
    wait_for_stdin_close(server.close_all)
    try:
        server.serve_forever(timeout=0.2, blocking=True, handle_exit=False)
    except Exception:
        pass


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.ERROR)
    main(sys.argv)
