#!/usr/bin/env python3
"""Keeps Linux's ephemeral ports busy, as a busy machine does, while something
else runs beside it (the test suite, to show that no test races another
process for a port).

It listens on 127.0.0.1 (a port the system picks) and, in rounds, opens BATCH
outgoing connections to itself, holds them for HOLD seconds and closes them
from the client side, so that each of their ports also waits in TIME_WAIT for
a minute. It stops by itself after SECONDS or ROUNDS rounds, whichever comes
first, and talks to nothing but loopback.

    python3 scripts/port-pressure.py [--seconds 600] [--batch 3000] [--hold 1]
            [--rounds 1000]

Prints one line per round: connections opened, failures, and the ephemeral
ports in use system-wide (sockets in /proc/net/tcp with a local port in
32768-60999).
"""
import argparse
import resource
import selectors
import socket
import sys
import time


def ephemeral_in_use():
    count = 0
    for path in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(path) as f:
                next(f)
                for line in f:
                    port = int(line.split()[1].rsplit(":", 1)[1], 16)
                    if 32768 <= port <= 60999:
                        count += 1
        except OSError:
            pass
    return count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--batch", type=int, default=3000)
    ap.add_argument("--hold", type=float, default=1.0)
    ap.add_argument("--rounds", type=int, default=1000)
    args = ap.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = min(hard, 2 * args.batch + 64)
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    batch = min(args.batch, (resource.getrlimit(resource.RLIMIT_NOFILE)[0] - 64) // 2)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(4096)
    server.setblocking(False)
    port = server.getsockname()[1]
    print(f"listening on 127.0.0.1:{port}; {batch} connections a round", flush=True)

    end = time.monotonic() + args.seconds
    rounds = 0
    while time.monotonic() < end and rounds < args.rounds:
        rounds += 1
        clients, accepted, failed = [], [], 0
        for _ in range(batch):
            c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                c.connect(("127.0.0.1", port))
                clients.append(c)
            except OSError:
                failed += 1
                c.close()
            # Take what is waiting, so the listen queue never fills.
            while True:
                try:
                    a, _ = server.accept()
                    accepted.append(a)
                except BlockingIOError:
                    break
        print(f"round {rounds}: {len(clients)} open, {failed} failed, "
              f"{ephemeral_in_use()} ephemeral ports in use", flush=True)
        time.sleep(min(args.hold, max(0.0, end - time.monotonic())))
        for c in clients:  # the client closes first: its port waits in TIME_WAIT
            c.close()
        for a in accepted:
            a.close()
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
