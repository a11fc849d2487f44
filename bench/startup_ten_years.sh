#!/usr/bin/env bash
# The whole program's start with ten years of data, polling the fake
# WeatherLink Live of the tests on a loopback address.
#
#   bash bench/startup_ten_years.sh [BUILD_DIR] [SECONDS]
#
# 1. The fake device starts on a loopback address of its own.
# 2. bench_startup --generate writes ten years of minutes (up to two minutes
#    ago, 5.26 million) with their hourly statistics files and the station's
#    settings into a fresh home folder.
# 3. skyloom starts (offscreen). Every 0.2 s the script reads its resident
#    memory (VmRSS of /proc/<pid>/status) and the size of the current month's
#    data file: the first growth of that file is the first sample. The time
#    includes the program's own 10 s timer before the first fetch.
#    From the start the script also asks the remote-control server
#    (127.0.0.1:49255) for /help every 0.2 s: the first full answer is the
#    time the remote server answered.
# 4. After SECONDS (default 600: the first ten minutes) the program is asked
#    to quit. Printed: the first sample's time, the CPU time then (the
#    process and its busiest threads), the resident memory at the first
#    sample, its highest value over the whole run and its course minute by
#    minute. Memory is in MB (10^6 bytes) throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
seconds="${2:-600}"
source bench/ten_years_home.sh

python3 - "$build/skyloom" "$work/home" "$seconds" << 'PY'
import glob, os, socket, subprocess, sys, threading, time
from skyloom_client import PORT, home_env, month_file, port_taken, terminate

exe, home, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
month = month_file(home)
if not os.path.exists(month):
    sys.exit("no month data file of the current month in the generated home")
size0 = os.path.getsize(month)
tick = os.sysconf("SC_CLK_TCK")

def rss_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024 / 1e6
    except OSError:
        pass
    return None

def threads(pid):
    out = []
    for stat in glob.glob(f"/proc/{pid}/task/*/stat"):
        try:
            text = open(stat).read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        out.append((int(fields[11]) + int(fields[12]), name))
    return sorted(out, reverse=True)

remote = {}
def ask_remote(stop):
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", PORT), timeout=2) as s:
                s.sendall(b"GET /help HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
                reply = s.recv(64)
                if reply.startswith(b"HTTP/1.") and b" 200 " in reply:
                    remote["t"] = time.monotonic() - start
                    return
        except OSError:
            pass
        time.sleep(0.2)

taken = port_taken()
if taken:
    print(f"port {PORT} is taken by another program: no remote server figure")
start = time.monotonic()
stop = threading.Event()
proc = subprocess.Popen([exe], env=home_env(home), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
if not taken:
    threading.Thread(target=ask_remote, args=(stop,), daemon=True).start()
first = None
peak = (0.0, 0.0)
course = {}
at_first = None
while time.monotonic() - start < seconds and proc.poll() is None:
    t = time.monotonic() - start
    r = rss_mb(proc.pid)
    if r is not None:
        peak = max(peak, (r, t))
        course[int(t // 60)] = max(course.get(int(t // 60), 0), r)
    if first is None and os.path.getsize(month) > size0:
        first = t
        at_first = (r, threads(proc.pid))
    time.sleep(0.2)
elapsed = time.monotonic() - start
stop.set()
terminate(proc)

print(f"watched {elapsed:.0f} s")
if "t" in remote:
    print(f"remote server answered /help after {remote['t']:.1f} s")
elif not taken:
    print("the remote server never answered /help")
if first is None:
    print("no sample was written")
else:
    r, ts = at_first
    cpu = sum(c for c, _ in ts) / tick
    print(f"first sample after {first:.1f} s (the program's 10 s first-fetch timer included)")
    print(f"CPU time at the first sample {cpu:.1f} s; busiest threads: "
          + ", ".join(f"{n} {c / tick:.1f} s" for c, n in ts[:6]))
    print(f"RSS at the first sample {r:.0f} MB")
print(f"highest RSS {peak[0]:.0f} MB at {peak[1]:.0f} s")
print("highest RSS by minute (MB): " + " ".join(f"{m}:{course[m]:.0f}" for m in sorted(course)))
PY
