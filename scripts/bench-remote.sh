#!/usr/bin/env bash
# Load figures of the remote servers, all on 127.0.0.1 and bounded in count
# and time. Needs wrk, lighttpd, curl and python3 (scripts/bootstrap.sh) and a
# build with bench_remote_serve and bench_remote_load (default build/;
# BUILD=... to choose).
#   scripts/bench-remote.sh
# 1. /help with keep-alive from 32 connections (wrk, 10 s), and lighttpd
#    serving the same page the same way; then 64 connections from two source
#    addresses, 32 each (the cap for one address), with bench_remote_load.
# 2. 1000 connections from 127.0.0.1 while 127.0.0.2 asks for /help: its
#    times, and the server's memory growth.
# 3. A slow-connection attack (1000 idle sockets): the server's file handles
#    before, during, and 15 s after it ends.
# 4. Legacy records fetched by 4 clients for 10 s; how late the server's main
#    thread ever was. The flooding clients run at the lowest priority, so the
#    figures are the server's rather than the machine's.
# 5. Pictures: 2048 x 2048 graphs asked in turn on 8, then 32 connections
#    from 127.0.0.1 while 127.0.0.2 asks for a small one; then 200 clients on
#    eight more addresses that ask for a large one and hang up at once: the
#    server's CPU time after them, and the next small picture's time.
# 6. The legacy server flooded from 127.0.0.1 (1000 connections opened and
#    closed for 30 s, then 500 that never read, 10 s) while 127.0.0.2 asks for
#    a record 10 times: how many came within 1 s, and the server's memory
#    before, at the end and 5 s after.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-build}"
serve="$build/bench/bench_remote_serve"
load="$build/bench/bench_remote_load"
for tool in wrk lighttpd curl python3; do
  command -v "$tool" > /dev/null || { echo "needs $tool (scripts/bootstrap.sh)"; exit 2; }
done
for exe in "$serve" "$load"; do
  [ -x "$exe" ] || { echo "build $exe first: cmake --build $build --target $(basename "$exe")"; exit 2; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$serve" 300 "$work/stop" > "$work/serve.out" &
server=$!
pids+=("$server")
for _ in $(seq 50); do grep -q '^rcp' "$work/serve.out" 2> /dev/null && break; sleep 0.1; done
read -r _ rcp _ legacy < "$work/serve.out"
rss() { awk '/VmRSS/ {print $2}' "/proc/$server/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }
# Asks for PATH from ADDRESS COUNT times, half a second apart: the median and
# slowest times, and how many were answered (200) within 1 s.
timed() {
  local address="$1" count="$2" path="$3" times=()
  for _ in $(seq "$count"); do
    times+=("$(curl -s -o /dev/null --max-time 15 --interface "$address" -w '%{time_total}:%{http_code}' \
      "http://127.0.0.1:$rcp$path")")
    sleep 0.5
  done
  python3 - "$address" "$path" "${times[@]}" << 'PY'
import statistics, sys
address, path, runs = sys.argv[1], sys.argv[2], [r.split(":") for r in sys.argv[3:]]
t = sorted(float(s) * 1000 for s, _ in runs)
fast = sum(1 for s, code in runs if code == "200" and float(s) < 1)
print(f"{len(runs)} requests of {path} from {address}: median {statistics.median(t):.0f} ms, "
      f"slowest {t[-1]:.0f} ms, {fast} answered within 1 s")
PY
}
fds() { ls "/proc/$server/fd" | wc -l; }

echo "== 1. /help, keep-alive, 32 connections, 10 s"
wrk -t4 -c32 -d10s --latency "http://127.0.0.1:$rcp/help" | grep -E 'Requests/sec|  99%'
curl -s "http://127.0.0.1:$rcp/help" > "$work/help.html"
free_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cat > "$work/lighttpd.conf" << CONF
server.document-root = "$work"
server.bind = "127.0.0.1"
server.port = $free_port
server.max-keep-alive-requests = 100000
server.errorlog = "$work/lighttpd.log"
mimetype.assign = (".html" => "text/html")
CONF
lighttpd -D -f "$work/lighttpd.conf" &
pids+=("$!")
sleep 0.5
echo "-- lighttpd, the same page"
wrk -t4 -c32 -d10s --latency "http://127.0.0.1:$free_port/help.html" | grep -E 'Requests/sec|  99%'
echo "-- /help, keep-alive, 64 connections: 32 from 127.0.0.1 and 32 from 127.0.0.2, 10 s"
"$load" "$rcp" 10 /help 127.0.0.1:32 127.0.0.2:32

echo "== 2. 1000 connections from 127.0.0.1; /help from 127.0.0.2"
before=$(rss)
nice -n 19 wrk -t4 -c1000 -d10s "http://127.0.0.1:$rcp/help" > "$work/flood.txt" 2>&1 &
flood=$!
pids+=("$flood")
sleep 2
times=()
for _ in $(seq 20); do
  times+=("$(curl -s -o /dev/null --interface 127.0.0.2 -w '%{time_total}' "http://127.0.0.1:$rcp/help")")
  sleep 0.2
done
peak=$(rss)
wait "$flood" || true
python3 -c 'import statistics, sys; t = sorted(float(x) * 1000 for x in sys.argv[1:]); print(f"20 requests from 127.0.0.2: median {statistics.median(t):.1f} ms, slowest {t[-1]:.1f} ms")' "${times[@]}"
echo "memory growth $(( (peak - before) / 1024 )) MB"
grep -E 'Requests/sec' "$work/flood.txt" || true

echo "== 3. slow-connection attack: 1000 idle sockets for 12 s"
base=$(fds)
python3 - "$rcp" << 'PY' &
import socket, sys, time
port = int(sys.argv[1])
held = []
for _ in range(1000):
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=2)
        s.send(b"GET /help HTTP/1.1\r\nX-Slow: ")
        held.append(s)
    except OSError:
        pass
time.sleep(12)
PY
attack=$!
pids+=("$attack")
sleep 6
during=$(fds)
wait "$attack" || true
t0=$(date +%s)
while [ "$(fds)" -gt "$base" ] && [ $(( $(date +%s) - t0 )) -lt 30 ]; do sleep 0.5; done
echo "file handles: baseline $base, during $during, back to $(fds) $(( $(date +%s) - t0 )) s after the attack ended"

echo "== 4. legacy records, 4 clients, 10 s"
nice -n 19 python3 - "$legacy" << 'PY'
import socket, sys, threading, time
port = int(sys.argv[1])
count = [0] * 4
bad = [0]
end = time.time() + 10
def client(i):
    while time.time() < end:
        s = socket.create_connection(("127.0.0.1", port))
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        s.close()
        if data.startswith(b"5,") and data.endswith(b"\0"):
            count[i] += 1
        else:
            bad[0] += 1
threads = [threading.Thread(target=client, args=(i,)) for i in range(4)]
for t in threads: t.start()
for t in threads: t.join()
print(f"legacy records: {sum(count) / 10:.0f} per second, {bad[0]} bad")
PY
echo "== 5. pictures: 2048 x 2048 graphs asked in turn from 127.0.0.1; a 100 x 100 one from 127.0.0.2"
for conns in 8 32; do
  nice -n 19 "$load" "$rcp" 12 /image/getBasicGraph/4/2048/2048 "127.0.0.1:$conns" > "$work/pictures.txt" &
  flood=$!
  pids+=("$flood")
  sleep 2
  echo "-- $conns connections from 127.0.0.1: $(timed 127.0.0.2 10 /image/getBasicGraph/4/100/100)"
  wait "$flood" || true
  echo "   127.0.0.1: $(cat "$work/pictures.txt")"
done
sleep 2
before_cpu=$(cpu)
before=$(rss)
nice -n 19 python3 - "$rcp" << 'PY'
import socket, sys
port = int(sys.argv[1])
for i in range(200):
    s = socket.socket()
    s.bind((f"127.0.0.{3 + i % 8}", 0))
    s.connect(("127.0.0.1", port))
    s.sendall(b"GET /image/getBasicGraph/4/2048/2048 HTTP/1.1\r\nHost: x\r\n\r\n")
    s.close()
PY
echo "-- after 200 clients that hung up: $(timed 127.0.0.2 1 /image/getBasicGraph/4/100/100)"
sleep 10
echo "   server CPU in the 10 s after them: $(( ($(cpu) - before_cpu) * 10 )) ms; memory growth $(( ($(rss) - before) / 1024 )) MB"

echo "== 6. legacy server flooded from 127.0.0.1; 127.0.0.2 asks for a record 10 times"
nice -n 19 python3 - "$legacy" "$server" << 'PY'
import selectors, socket, sys, threading, time
port, pid = int(sys.argv[1]), int(sys.argv[2])
def rss():
    return next(int(l.split()[1]) // 1024 for l in open(f"/proc/{pid}/status") if l.startswith("VmRSS"))
def flood(count, seconds, reopen):
    sel = selectors.DefaultSelector()
    opened = [0]
    def open_one():
        s = socket.socket()
        s.setblocking(False)
        s.bind(("127.0.0.1", 0))
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE if reopen else selectors.EVENT_READ)
        opened[0] += 1
    stop = time.time() + seconds
    def run():
        for _ in range(count):
            open_one()
        while time.time() < stop:
            for key, _ in sel.select(0.1):
                if reopen:
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
                    open_one()
        for key in list(sel.get_map().values()):
            key.fileobj.close()
    thread = threading.Thread(target=run)
    thread.start()
    return thread, opened
def record():
    start = time.time()
    try:
        c = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=("127.0.0.2", 0))
        data = b""
        while chunk := c.recv(65536):
            data += chunk
        c.close()
        good = data.startswith(b"5,") and data.endswith(b"\0")
    except OSError:
        good = False
    return good, time.time() - start
for count, seconds, reopen, what in ((1000, 30, True, "1000 connections opened and closed for 30 s"),
                                     (500, 10, False, "500 connections that never read, 10 s")):
    before = rss()
    thread, opened = flood(count, seconds, reopen)
    time.sleep(2)
    runs = []
    for _ in range(10):
        runs.append(record())
        time.sleep(max(0.0, (seconds - 3) / 10 - runs[-1][1]))
    thread.join()
    end = rss()
    time.sleep(5)
    fast = sum(1 for good, t in runs if good and t < 1)
    slowest = max(t for _, t in runs)
    print(f"-- {what} ({opened[0]} opened): {fast} of 10 records within 1 s, slowest {slowest:.2f} s; "
          f"memory {before} MB, {end} MB at the end, {rss()} MB 5 s later")
PY

touch "$work/stop"
wait "$server" 2> /dev/null || true
grep 'late' "$work/serve.out" || true
# The same server idle for 10 s: how late its main thread is on this machine
# with no client at all.
"$serve" 10 > "$work/idle.out"
echo "idle, for comparison: $(grep 'late' "$work/idle.out")"
