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
touch "$work/stop"
wait "$server" 2> /dev/null || true
grep 'late' "$work/serve.out" || true
# The same server idle for 10 s: how late its main thread is on this machine
# with no client at all.
"$serve" 10 > "$work/idle.out"
echo "idle, for comparison: $(grep 'late' "$work/idle.out")"
