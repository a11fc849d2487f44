#!/usr/bin/env bash
# The whole program built with ThreadSanitizer, on ten years of data, under
# load from every outside interface at once; every report is kept.
#
#   bash bench/tsan_program.sh [TSAN_BUILD] [BUILD] [SECONDS] [AFTER_GAP_SECONDS] [LOGS]
#
# TSAN_BUILD (default build-tsan) holds skyloom and Quillet built with the
# flags of scripts/test-tsan.sh, and libtsan-shim.so built as that script
# builds it; BUILD (default build) holds bench_startup (bench/ten_years_home.sh).
# Reports go to LOGS (default TSAN_BUILD/tsan-program, emptied of earlier
# runs' files first): tsan.<pid> per process, the program's output of each
# run, and a summary of the requests.
#
# 1. The fake WeatherLink Live starts on a loopback address, and ten years
#    of minutes up to two minutes ago are written into a fresh home folder.
# 2. A private D-Bus session bus starts; skyloom starts (offscreen) with the
#    shim preloaded, the options and scripts/tsan-suppressions.txt of
#    scripts/test-tsan.sh, on Qt's Core, Network, DBus, Concurrent, Gui and
#    Widgets and the offscreen platform plug-in built with the sanitizer
#    (scripts/build-qt-tsan.sh, built first if need be).
# 3. Once the first sample is stored and the remote-control server answers,
#    for SECONDS (default 600), all at once: 127.0.0.3 asks ten-year getData
#    series, 127.0.0.4 pages of STAT$ tags, 127.0.0.5 graph pictures (each
#    hangs up on every fourth request, some before, some after the first
#    bytes of the answer); 127.0.0.6 asks the legacy data-sharing server for
#    its record; the D-Bus session reads the scripting keys (Get and GetAll).
# 4. The program gets SIGTERM. It starts again under faketime 40 minutes
#    later, so that it fills a gap of 40 minutes on its start, and the same
#    load runs for AFTER_GAP_SECONDS (default 180); then SIGTERM again.
#    libfaketime wraps pthread_cond_timedwait and reaches the C library's
#    own through dlvsym, past the sanitizer, which then misses the unlock
#    and relock of the condition's mutex inside those waits: the reports of
#    that second run in QWaitCondition come from it (a "double lock of a
#    mutex" in QWaitCondition::wakeOne, a lock-order inversion between that
#    mutex and the QMutex waited with in QWaitCondition::wait, and races on
#    the condition's counters between QWaitConditionPrivate::wait and
#    wakeOne; a thread pool with an expiry time, alone under faketime, shows
#    them too).
# Everything stays on 127.0.0.0/8 and the private bus.
set -euo pipefail
cd "$(dirname "$0")/.."
tsan_build="$(realpath "${1:-build-tsan}")"
build="$(realpath "${2:-build}")"
seconds="${3:-600}"
after_gap="${4:-180}"
logs="$(realpath -m "${5:-$tsan_build/tsan-program}")"
faketime_lib=""
for lib in /usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 /usr/lib/*/faketime/libfaketimeMT.so.1; do
  [ -f "$lib" ] && { faketime_lib="$lib"; break; }
done
for need in "$tsan_build/skyloom" "$tsan_build/libtsan-shim.so" "$faketime_lib"; do
  [ -e "$need" ] || { echo "missing: ${need:-libfaketimeMT.so.1 (apt-get install faketime)}"; exit 2; }
done
command -v dbus-daemon > /dev/null && command -v gdbus > /dev/null || { echo "needs dbus-daemon and gdbus"; exit 2; }
python3 scripts/check-tsan-suppressions.py scripts/tsan-suppressions.txt
qt_libs="$(bash scripts/build-qt-tsan.sh)"
mkdir -p "$logs"
rm -f "$logs"/tsan.* "$logs"/run*.log "$logs"/load*.txt

source bench/ten_years_home.sh
bus_pid=""
trap 'if [ -n "$bus_pid" ]; then kill "$bus_pid" 2> /dev/null || true; fi; cleanup' EXIT
read -r bus_address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d' ')
export DBUS_SESSION_BUS_ADDRESS="$bus_address"

cp scripts/tsan-suppressions.txt "$logs/suppressions.txt"
export SKYLOOM_TSAN_OPTIONS="suppressions=$logs/suppressions.txt:second_deadlock_stack=1:die_after_fork=0:log_path=$logs/tsan"
export SKYLOOM_TSAN_SHIM="$tsan_build/libtsan-shim.so" SKYLOOM_FAKETIME_LIB="$faketime_lib" SKYLOOM_QT_LIBS="$qt_libs"

python3 - "$tsan_build/skyloom" "$work/home" "$logs" "$seconds" "$after_gap" << 'PY'
import os, random, socket, subprocess, sys, threading, time
from skyloom_client import ask, first_sample, home_env, month_file, terminate

exe, home, logs, seconds, after_gap = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
LEGACY_PORTS = range(49250, 49255)
base_env = home_env(home, QT_QPA_PLATFORM="offscreen", TSAN_OPTIONS=os.environ["SKYLOOM_TSAN_OPTIONS"])
rng = random.Random(102)

def row(answer):
    """(seconds, outcome: ERROR code, None, "hung up" or the socket error's name, bytes) of one request."""
    return answer.seconds, answer.error or answer.code, len(answer.body)

STAT_PAGE = [f"STAT${q}$" for q in (
    "TEMPERATURE:MAX:TODAY", "TEMPERATURE:MIN:TODAY:TIME", "TEMPERATURE:AVERAGE:YESTERDAY",
    "TEMPERATURE:MAX:THISMONTH", "TEMPERATURE:MIN:LASTYEAR", "TEMPERATURE:MAX:ALLTIME:TIME",
    "PRESSURE:DELTACHAR", "PRESSURE:MIN:THISWEEK", "PRESSURE:DELTA24", "RAIN:THISYEAR", "RAIN:LASTMONTH",
    "RAIN:ALLTIME", "RAINDAYS:THISYEAR", "WINDSPEED:MAX:THISSEASON", "WINDGUST:MAX:ALLTIME:TIME",
    "WINDRUN:LASTWEEK", "WINDDIRECTION:DELTA1", "EXTHUMIDITY:MIN:LASTSEASON", "DEWPOINT:MAX:THISYEAR",
    "HEATINDEX:MAX:LASTYEAR", "WINDCHILL:MIN:ALLTIME", "FROSTDAYS:LASTYEAR", "SOLAR:MAX:TODAY",
    "TEMPERATURE:CURRENT", "TEMPERATURE:HRSAGO:5", "RAIN:SINCE9AM")] + ["CT$", "TDAY$", "IT$"]

def series(out, stop):
    n = 0
    while not stop.is_set():
        channel = rng.choice([0, 1, 2, 3, 4, 5, 14, 24])
        minutes, step = rng.choice([(5256000, 526), (5256000, 1051), (2628000, 263), (525600, 60), (1440, 1)])
        hang = {1: "sent", 3: "read"}.get(n % 4)
        out.append(("series", row(ask(f"/data/getData/{channel}/{minutes}/{step}", "127.0.0.3", 180, hang))))
        n += 1

def tags(out, stop):
    n = 0
    while not stop.is_set():
        for tag in STAT_PAGE:
            if stop.is_set():
                break
            hang = {1: "sent", 3: "read"}.get(n % 4)
            out.append(("tag", row(ask("/webtag/" + tag.replace("$", "%24"), "127.0.0.4", 180, hang))))
            n += 1

def pictures(out, stop):
    n = 0
    while not stop.is_set():
        graph = rng.choice(range(0, 10))
        w, h = rng.choice([(100, 100), (640, 480), (1024, 768), (2048, 2048)])
        hang = {1: "sent", 3: "read"}.get(n % 4)
        path = f"/image/getBasicGraph/{graph}/{w}/{h}" if n % 5 else f"/image/getBasicGraph/{graph}"
        out.append(("picture", row(ask(path, "127.0.0.5", 180, hang))))
        n += 1

def legacy(out, stop):
    while not stop.is_set():
        start = time.monotonic()
        got = None
        for port in LEGACY_PORTS:
            try:
                with socket.socket() as s:
                    s.settimeout(60)
                    s.bind(("127.0.0.6", 0))
                    s.connect(("127.0.0.1", port))
                    data = b""
                    while chunk := s.recv(65536):
                        data += chunk
                    got = len(data)
                    break
            except OSError:
                continue
        out.append(("legacy", (time.monotonic() - start, got is not None and got > 0, got or 0)))
        stop.wait(0.5)

KEYS = ["ExternalTemp", "ExternalRH", "Pressure", "PressureDelta3", "PrecipitationDaily", "WindGust",
        "ExternalTempDelta1Unconverted", "CurrentConditions", "WorkingChannel", "QueryResult", "QueryResultString"]

def dbus(out, stop):
    n = 0
    while not stop.is_set():
        start = time.monotonic()
        if n % 5 == 4:
            args = ["org.freedesktop.DBus.Properties.GetAll", "com.ostrel.skyloom.Scripting"]
        else:
            args = ["org.freedesktop.DBus.Properties.Get", "com.ostrel.skyloom.Scripting", KEYS[n % len(KEYS)]]
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "com.ostrel.skyloom", "--object-path", "/Skyloom",
                            "--method", *args, "--timeout", "60"], capture_output=True)
        out.append(("dbus", (time.monotonic() - start, r.returncode == 0, len(r.stdout))))
        n += 1
        stop.wait(0.3)

def run(name, duration, offset_minutes):
    env = dict(base_env, LD_PRELOAD=os.environ["SKYLOOM_TSAN_SHIM"], LD_LIBRARY_PATH=os.environ["SKYLOOM_QT_LIBS"],
               QT_QPA_PLATFORM_PLUGIN_PATH=os.environ["SKYLOOM_QT_LIBS"] + "/qt6/plugins/platforms")
    if offset_minutes:
        env["LD_PRELOAD"] += ":" + os.environ["SKYLOOM_FAKETIME_LIB"]
        env.update(FAKETIME=f"+{offset_minutes}m", FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1")
    now = time.time() + 60 * offset_minutes
    month = month_file(home, now)
    size0 = os.path.getsize(month) if os.path.exists(month) else 0
    log = open(f"{logs}/{name}.log", "wb")
    proc = subprocess.Popen([exe], env=env, stdout=log, stderr=subprocess.STDOUT)
    print(f"{name}: pid {proc.pid}", flush=True)
    try:
        after = first_sample(proc, month, size0, "127.0.0.2", limit=900, every=1, timeout=10)
        if after is None:
            print(f"{name}: no first sample or no remote server (exit {proc.poll()})", flush=True)
            return
        print(f"{name}: first sample and remote server after {after:.0f} s", flush=True)
        out, stop = [], threading.Event()
        threads = [threading.Thread(target=f, args=(out, stop)) for f in (series, tags, pictures, legacy, dbus)]
        for t in threads:
            t.start()
        stop.wait(duration)
        stop.set()
        for t in threads:
            t.join()
        with open(f"{logs}/load-{name}.txt", "w") as f:
            for kind in ("series", "tag", "picture", "legacy", "dbus"):
                rows = [r for k, r in out if k == kind]
                times = sorted(r[0] for r in rows)
                outcomes = {}
                for r in rows:
                    outcomes[str(r[1])] = outcomes.get(str(r[1]), 0) + 1
                line = (f"{kind}: {len(rows)} asked, median {times[len(times) // 2] if times else 0:.2f} s, "
                        f"slowest {times[-1] if times else 0:.2f} s, outcomes {outcomes}")
                print(f"{name}: {line}", flush=True)
                f.write(line + "\n")
    finally:
        if terminate(proc, 300):
            print(f"{name}: no exit 300 s after SIGTERM: killed", flush=True)
        print(f"{name}: exit status {proc.returncode}", flush=True)
        log.close()

run("run1", seconds, 0)
run("run2-after-gap", after_gap, 40)
PY

gap="$(grep -m1 -o 'DM: Want [0-9]* historical minutes' "$logs/run2-after-gap.log" || true)"
echo "second start: ${gap:-no gap line found}"
# Each report by the innermost frames of its two accesses (past the
# sanitizer's interceptors), with the first frame of our code under each: a
# report whose two innermost frames are both ours is a race of our code; one
# inside Qt on memory Qt handed over needs the hand-over named.
python3 - "$logs"/tsan.* << 'PY'
import collections, re, sys
reports = collections.Counter()
for path in sys.argv[1:]:
    text = open(path, errors="replace").read()
    for kind, body in re.findall(r"WARNING: ThreadSanitizer: (.*?) \(pid=\d+\)\n(.*?)\nSUMMARY", text, re.S):
        sections = re.split(r"\n  (?=\S)", "\n" + body)
        accesses = [s for s in sections if re.match(r"\s*(Previous )?(atomic )?(write|read)", s, re.I)][:2]
        key = [kind]
        for s in accesses:
            frames = [f for f in re.findall(r"#\d+ (.*?)\n", s + "\n") if "libtsan" not in f]
            inner = re.sub(r" /usr/\S+| <null>", "", frames[0])[:90] if frames else "(stack lost)"
            ours = next((f.split(" (")[0][:90] for f in frames if "../Code/" in f or "../StationPlugins/" in f), "-")
            both = "OURS " if frames and ("../Code/" in frames[0] or "../StationPlugins/" in frames[0]) else ""
            key.append(f"{both}{inner}  [ours: {ours}]")
        reports["\n    ".join(key)] += 1
print(f"ThreadSanitizer reports: {sum(reports.values())}, {len(reports)} kinds")
for key, n in reports.most_common():
    print(f"{n:4d} {key}")
PY
