#!/usr/bin/env bash
# The whole program's remote-control server on ten years of data, polling
# the fake WeatherLink Live of the tests on a loopback address, on a D-Bus
# session of its own.
#
#   bash bench/remote_ten_years.sh [BUILD_DIR] [SECONDS]
#
# 1. The fake device starts; bench_startup --generate writes ten years of
#    minutes and the station's settings into a fresh home folder; skyloom
#    starts (offscreen) and the script waits for its first sample.
# 2. Idle: 127.0.0.2 asks getChannelValue 15 times and D-Bus Get ExternalTemp
#    10 times, for comparison.
# 3. One client (127.0.0.1) asks ten-year getData series of 10,000 values
#    (/data/getData/1/5256000/526) back to back for SECONDS (default 60);
#    meanwhile 127.0.0.2 asks getChannelValue 15 times and D-Bus Get
#    ExternalTemp 10 times. Printed: the series' times; for the others the
#    median and slowest times and how many were answered in time (code 0
#    within 1 s, D-Bus within 0.5 s).
# 4. The same with eight clients on 127.0.0.3 to 127.0.0.10, each asking one
#    series at a time, and 127.0.0.2 asking the tag CT$ as well.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
seconds="${2:-60}"
source bench/ten_years_home.sh

dbus-run-session -- python3 - "$build/skyloom" "$work/home" "$seconds" << 'PY'
import statistics, subprocess, sys, threading, time
from skyloom_client import PORT, ask, port_taken, running

exe, home, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
SERIES = "/data/getData/1/5256000/526"

def timed_code(path, source, timeout=30):
    """(seconds, ERROR code or None) of one request."""
    answer = ask(path, source, timeout)
    return answer.seconds, answer.code

def dbus_get():
    start = time.monotonic()
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "com.ostrel.skyloom", "--object-path", "/Skyloom",
                        "--method", "org.freedesktop.DBus.Properties.Get", "com.ostrel.skyloom.Scripting",
                        "ExternalTemp", "--timeout", "10"], capture_output=True)
    return time.monotonic() - start, r.returncode == 0

def report(what, runs, limit, ok):
    t = sorted(s * 1000 for s, _ in runs)
    good = sum(1 for s, r in runs if ok(r) and s < limit)
    print(f"   {what}: median {statistics.median(t):.0f} ms, slowest {t[-1]:.0f} ms, "
          f"{good} of {len(runs)} within {limit:g} s")

def others(count, interval, tag=False):
    """127.0.0.2's questions and D-Bus reads, spread over count x interval s."""
    value, tags, bus = [], [], []
    for i in range(count):
        value.append(timed_code("/data/getChannelValue/0", "127.0.0.2"))
        if tag:
            tags.append(timed_code("/webtag/CT$", "127.0.0.2"))
        if i % 3 != 2:
            bus.append(dbus_get())
        time.sleep(interval)
    report("getChannelValue from 127.0.0.2", value, 1.0, lambda r: r == 0)
    if tag:
        report("tag CT$ from 127.0.0.2", tags, 1.0, lambda r: r == 0)
    report("D-Bus Get ExternalTemp", bus, 0.5, lambda r: r)

if port_taken():
    sys.exit(f"port {PORT} is taken by another program")
with running(exe, home):
    print("== idle")
    others(15, 0.3)

    for clients in ((1, "127.0.0.1"), (8, None)):
        n = clients[0]
        sources = [clients[1]] if clients[1] else [f"127.0.0.{3 + i}" for i in range(n)]
        print(f"== {n} client(s) asking ten-year series back to back for {seconds:.0f} s")
        stop = threading.Event()
        series = []
        def client(source):
            while not stop.is_set():
                series.append(timed_code(SERIES, source, 60))
        threads = [threading.Thread(target=client, args=(s,)) for s in sources]
        for t in threads:
            t.start()
        time.sleep(2)
        others(15, max(0.0, (seconds - 4) / 15 - 0.2), tag=n > 1)
        stop.set()
        for t in threads:
            t.join()
        report(f"{len(series)} series", series, 0.5, lambda r: r == 0)
PY
