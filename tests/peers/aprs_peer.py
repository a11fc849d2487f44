#!/usr/bin/env python3
"""An APRS-IS stand-in on 127.0.0.1 for the CWOP upload tests.

Usage: aprs_peer.py
Prints "PORT <n>" (a server that greets, accepts a login and records what it
is sent), then "BLACKHOLE <m>" (a listening port whose backlog is full, so a
connection to it hangs without an answer), then one JSON line per event:
  {"event": "connect"}
  {"event": "line", "text": "<a line received, without its CR LF>"}
  {"event": "closed"}
The peer ends when its standard input closes.
"""
import json
import socket
import sys
import threading

lock = threading.Lock()


def emit(event):
    with lock:
        sys.stdout.write(json.dumps(event) + "\n")
        sys.stdout.flush()


def serve(conn):
    emit({"event": "connect"})
    try:
        conn.sendall(b"# aprsc 2.1 test peer\r\n")
        buffered = b""
        while True:
            data = conn.recv(4096)
            if not data:
                break
            buffered += data
            while b"\r\n" in buffered:
                line, buffered = buffered.split(b"\r\n", 1)
                emit({"event": "line", "text": line.decode("latin-1")})
                if line.startswith(b"user "):
                    conn.sendall(b"# logresp test verified, server TEST\r\n")
    except OSError:
        pass
    finally:
        conn.close()
        emit({"event": "closed"})


def accept_loop(server):
    while True:
        try:
            conn, _ = server.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)

    # A listener that never accepts, its queue filled by our own connections:
    # further connections get no answer to their SYN and hang.
    hole = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    hole.bind(("127.0.0.1", 0))
    hole.listen(0)
    fillers = []
    for _ in range(4):
        f = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        f.setblocking(False)
        try:
            f.connect(hole.getsockname())
        except BlockingIOError:
            pass
        fillers.append(f)

    threading.Thread(target=accept_loop, args=(server,), daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.getsockname()[1])
    sys.stdout.write("BLACKHOLE %d\n" % hole.getsockname()[1])
    sys.stdout.flush()
    sys.stdin.read()
    server.close()
    hole.close()


if __name__ == "__main__":
    main()
