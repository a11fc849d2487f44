#!/usr/bin/env bash
# The whole program's remote-control server on ten years of data (the home of
# bench/ten_years_home.sh), checked from outside:
#
#   bash bench/remote_fairness.sh [BUILD_DIR] [SECONDS]
#
# 1. Ten-year series (getData/TYPE/5000000/500, 10,000 values) of the outside
#    temperature (1), the pressure (4) and the daily rain (10) against the
#    month files, index by index by the store's index rule: index 0 is the
#    newest minute, each older month's first minute has a second index (which
#    answers for that minute, daily rain too), and a day's rain runs from the
#    minute before its midnight (the month before's last on the first of a
#    month), counting
#    each rise of the rain counter between real minutes (none of 50 mm or
#    more, none for a fall).
# 2. Eight addresses (127.0.0.2 to 127.0.0.9, one connection each) ask
#    ten-year series of types 1, 4 and 10 in turn, back to back, for SECONDS
#    (default 60); meanwhile 127.0.0.10 asks the tag CT$, getChannelValue/0
#    and a 100 x 80 picture of the temperature graph, 15 times each, one
#    round every SECONDS / 15. Printed: for each, the median and slowest
#    times, how many were answered within 1 s with code 0, and how many were
#    503; for each of the eight's paths, how many were asked, answered and
#    503, and their times; the machine's load.
# 3. The same eight addresses ask, in turn and back to back, 30-day daily-rain
#    series (getData/10/43200/5), the ten-year statistics tag
#    STAT$TEMPERATURE:AVERAGE:HRS(87000)$, 800 x 600 pictures of the
#    temperature graph and ten-year series, for SECONDS; 127.0.0.10 asks CT$,
#    getChannelValue/0, the channel list, a one-hour series and a 100 x 80
#    picture, 15 times each. Printed as in 2.
# 4. One client alone (127.0.0.11) asks fifteen 2048 x 2048 pictures over
#    four connections, with the program's threads on one core shared with
#    six busy loops (a busy machine): how many were drawn, how many were 503,
#    the times.
# 5. (PARTS=wide) The eight addresses ask a wider mix in turn: ten-year
#    series of types 1, 4 and 10, statistics tags over an hour, a day, a
#    year and ten years, pictures from 320 x 240 to 2048 x 2048 and 30-day
#    daily-rain series; 127.0.0.10 asks as in 3.
# PARTS (a comma list of check, series, mix, wide, lone; default
# check,series,mix,lone) chooses what runs.
# The program runs without TZ, as on a desktop (the month files are written
# for Europe/London unless TZ says otherwise); KEEP_TZ=1 keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
seconds="${2:-60}"
source bench/ten_years_home.sh
[ -n "${KEEP_TZ:-}" ] || unset TZ

dbus-run-session -- python3 - "$build/skyloom" "$work/home" "$seconds" "${PARTS:-check,series,mix,lone}" << 'PY'
import datetime, hashlib, os, re, statistics, subprocess, sys, threading, time
from skyloom_client import PORT, ask, port_taken, running

exe, home, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
parts = sys.argv[4].split(",")
folder = f"{home}/.local/share/SkyloomData/Location1"
MISSING = -10000.0

def month_path(y, m):
    return f"{folder}/{y}/{m}_SkyloomData.slm"

# ---- the month files, as the store reads them
def days_in(y, m):
    return (datetime.date(y + m // 12, m % 12 + 1, 1) - datetime.date(y, m, 1)).days

parsed_texts = {}
def parse_month(y, m):
    """slot -> (validation, {key: value}) of the month's own records."""
    try:
        text = open(month_path(y, m), "rb").read()
    except OSError:
        return {}
    digest = hashlib.md5(text).digest()
    if digest not in parsed_texts:
        slots = {}
        for line in text.split(b"\n"):
            t = re.search(rb"(?:^|\s)t:(\d\d)(\d\d)(\d\d)(?=\s|$)", line)
            if not t:
                continue
            d, h, mi = int(t.group(1)), int(t.group(2)), int(t.group(3))
            fields = dict((k.decode(), v.decode()) for k, v in re.findall(rb'(?:^|\s)(\w+):("[^"]*"|\S*)', line))
            slot = (d - 1) * 1440 + h * 60 + mi
            if slot in slots or "V" not in fields:
                continue
            values = {}
            for key in ("T", "Pr", "P"):
                try:
                    values[key] = float(fields[key])
                except (KeyError, ValueError):
                    pass
            slots[slot] = (int(fields["V"]), values)
        parsed_texts[digest] = slots
    return parsed_texts[digest]

REAL, REPEAT = 4, 1  # validation codes: a real reading, and a repeat of one

class Layout:
    """The store's indexes: the current month from 0 (its newest minute)
    back, every older month after one extra index, which reads its first
    minute again."""
    def __init__(self, year, month, newest_slot):
        self.months = []  # (year, month, end index, start index, current)
        y, m, start = year, month, newest_slot
        self.months.append((y, m, 0, start, True))
        for _ in range(125):
            m -= 1
            if m == 0:
                y, m = y - 1, 12
            end = start + 1
            start = end + days_in(y, m) * 1440
            self.months.append((y, m, end, start, False))
        self.slots = {}
    def where(self, k):
        for y, m, end, start, current in self.months:
            if end <= k <= start:
                b = start - k if current else max(start - 1 - k, 0)
                return y, m, b, start, current
        raise ValueError(k)
    def record(self, k):
        y, m, b, _, _ = self.where(k)
        if (y, m) not in self.slots:
            self.slots[(y, m)] = parse_month(y, m)
        return self.slots[(y, m)].get(b)
    def value(self, k, key):
        r = self.record(k)
        return r[1].get(key, MISSING) if r and r[0] in (REAL, REPEAT) else MISSING
    def daily_rain(self, k):
        y, m, b, start, current = self.where(k)
        if not current and k == start:
            k -= 1  # the extra index answers for the month's first minute
        r = self.record(k)
        if not r or r[0] not in (REAL, REPEAT):
            return MISSING
        day_slot = b // 1440 * 1440
        midnight = start - day_slot if current else start - 1 - day_slot
        if midnight < k:
            return MISSING
        # On the first of an older month the minute before midnight is the
        # month before's last, one index past the extra one.
        counter_start = midnight + 2 if not current and day_slot == 0 else midnight + 1
        read, first, previous, total = False, True, 0.0, 0.0
        for j in range(counter_start, k - 1, -1):
            rj = self.record(j)
            if not rj or rj[0] != REAL or "P" not in rj[1]:
                continue
            read = read or j <= midnight
            p = rj[1]["P"]
            if first:
                previous, first = p, False
            elif p != previous:
                d = p - previous
                total += d if 0 < d < 50 else 0.0
                previous = p
        return total if read else MISSING

def newest_slot():
    now = time.localtime()
    y, m = now.tm_year, now.tm_mon
    newest = None
    for line in open(month_path(y, m), "rb").read().split(b"\n"):
        t = re.search(rb"(?:^|\s)t:(\d\d)(\d\d)(\d\d)(?=\s|$)", line)
        if t:
            s = (int(t.group(1)) - 1) * 1440 + int(t.group(2)) * 60 + int(t.group(3))
            newest = s if newest is None else max(newest, s)
    return y, m, newest

def series_values(body):
    return [float(v) for v in re.findall(rb"<real>([^<]*)</real>", body)]

def boundary_requests(layout):
    """(n, step) of series whose last index is a minute beside an older
    month's first: its last minute, the extra index, the first minute twice
    over and the second minute; each step divides the last index."""
    requests = []
    for y, m, end, start, current in layout.months[1:3]:
        for t in (start + 1, start, start - 1, start - 2):
            step = next(s for s in range(max(1, -(-t // 10000)), t + 1) if t % s == 0)
            requests.append((t + 1, step))
    return requests

def check_series():
    types = {1: "T", 4: "Pr", 10: None}
    for attempt in range(4):
        before = newest_slot()
        layout = Layout(*before)
        requests = [(5000000, 500)] + boundary_requests(layout)
        answers = {(t, n, step): ask(f"/data/getData/{t}/{n}/{step}", "127.0.0.2")
                   for t in types for n, step in requests}
        if newest_slot() == before:
            break
        time.sleep(5)  # a new minute came in meanwhile: ask again
    else:
        print("   the newest minute moved during every attempt")
        return
    for t, key in types.items():
        compared, bad, present, secs = 0, 0, 0, None
        for n, step in requests:
            took, status, code, body, _ = answers[(t, n, step)]
            secs = took if secs is None else secs
            got = series_values(body)
            indexes = list(range(0, n, step))
            if status != 200 or code != 0 or len(got) != len(indexes):
                print(f"   type {t} getData/{n}/{step}: HTTP {status}, code {code}, {len(got)} values")
                bad += 1
                continue
            for k, v in zip(indexes, got):
                want = layout.value(k, key) if key else layout.daily_rain(k)
                present += want != MISSING
                compared += 1
                if abs(v - want) > 1e-6 * max(1.0, abs(want)):
                    if bad < 3:
                        print(f"   type {t} index {k}: {v} where the files give {want}")
                    bad += 1
        print(f"   type {t}: ten-year series of 10000 values in {secs:.2f} s; with the series ending beside "
              f"two month boundaries {compared} values, {present} readings, {compared - bad} equal the "
              f"month files, {bad} differ")

def report(what, runs):
    t = sorted(r.seconds * 1000 for r in runs)
    good = sum(1 for r in runs if r.status == 200 and r.code == 0 and r.seconds < 1.0)
    busy = sum(1 for r in runs if r.status == 503)
    print(f"   {what}: median {statistics.median(t):.0f} ms, slowest {t[-1]:.0f} ms, "
          f"{good} of {len(runs)} answered within 1 s, {busy} answered 503")

def under_load(what, heavy, light):
    """Eight addresses (127.0.0.2 to 127.0.0.9) ask the paths of `heavy` in
    turn, back to back, for `seconds`; meanwhile 127.0.0.10 asks each path of
    `light` (name: path) 15 times, one round every (seconds - 4) / 15."""
    print(f"== eight addresses asking {what} back to back for {seconds:.0f} s")
    stop = threading.Event()
    answers = {path: [] for path in heavy}
    def client(source, first):
        n = first
        while not stop.is_set():
            path = heavy[n % len(heavy)]
            answers[path].append(ask(path, source))
            n += 1
    threads = [threading.Thread(target=client, args=(f"127.0.0.{2 + i}", i)) for i in range(8)]
    load = [os.getloadavg()[0]]
    for t in threads:
        t.start()
    time.sleep(2)
    asked = {name: [] for name in light}
    interval = (seconds - 4) / 15
    for i in range(15):
        round_start = time.monotonic()
        for name, path in light.items():
            asked[name].append(ask(path, "127.0.0.10"))
        load.append(os.getloadavg()[0])
        time.sleep(max(0.0, interval - (time.monotonic() - round_start)))
    stop.set()
    for t in threads:
        t.join()
    for name, runs in asked.items():
        report(f"{name} from 127.0.0.10", runs)
    for path, runs in answers.items():
        if not runs:
            continue
        st = sorted(r.seconds for r in runs)
        ok = sum(1 for r in runs if r.status == 200 and r.code == 0)
        busy = sum(1 for r in runs if r.status == 503)
        print(f"   {path}: {len(runs)} asked, {ok} answered with code 0, {busy} answered 503; "
              f"median {statistics.median(st):.2f} s, slowest {st[-1]:.2f} s")
    print(f"   load average (1 min) while it ran: {min(load):.1f} to {max(load):.1f}")

def on_cores(proc, cores):
    subprocess.run(["taskset", "-a", "-p", "-c", cores, str(proc.pid)], check=True, stdout=subprocess.DEVNULL)

def lone_pictures(proc, count=15, connections=4, loops=6):
    core = os.cpu_count() - 1
    print(f"== one client alone asking {count} 2048 x 2048 pictures over {connections} connections, "
          f"the program on core {core} with {loops} busy loops")
    on_cores(proc, str(core))
    busy = [subprocess.Popen(["taskset", "-c", str(core), sys.executable, "-c", "while True: pass"])
            for _ in range(loops)]
    lock = threading.Lock()
    left = [count]
    runs = []
    def client():
        while True:
            with lock:
                if left[0] == 0:
                    return
                left[0] -= 1
            runs.append(ask("/image/getBasicGraph/1/2048/2048", "127.0.0.11", 300))
    start = time.monotonic()
    threads = [threading.Thread(target=client) for _ in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.monotonic() - start
    for b in busy:
        b.kill()
        b.wait()
    on_cores(proc, f"0-{core}")
    drawn = sum(1 for r in runs if r.status == 200 and r.code == 0 and b"<string>" in r.body)
    busy = sum(1 for r in runs if r.status == 503)
    st = sorted(r.seconds for r in runs)
    print(f"   {drawn} of {count} drawn, {busy} answered 503; each {statistics.median(st):.1f} s median, "
          f"{st[-1]:.1f} s slowest; {took:.1f} s in all; load average (1 min) {os.getloadavg()[0]:.1f}")

# The server's port is fixed: another program on it is waited for.
waited = time.monotonic()
while port_taken():
    if time.monotonic() - waited > 1800:
        sys.exit(f"port {PORT} is taken by another program")
    time.sleep(2)
short = {"tag CT$": "/webtag/CT$", "getChannelValue": "/data/getChannelValue/0",
         "channel list": "/discovery/channelList", "one-hour series": "/data/getData/1/60/1",
         "100 x 80 picture": "/image/getBasicGraph/1/100/80"}
with running(exe, home) as proc:
    if "check" in parts:
        print("== ten-year series against the month files")
        check_series()
    if "series" in parts:
        under_load("ten-year series", [f"/data/getData/{t}/5000000/500" for t in (1, 4, 10)],
                   {"tag CT$": "/webtag/CT$", "getChannelValue": "/data/getChannelValue/0",
                    "100 x 80 picture": "/image/getBasicGraph/1/100/80"})
    if "mix" in parts:
        under_load("30-day daily-rain series, ten-year statistics tags, 800 x 600 pictures and ten-year series",
                   ["/data/getData/10/43200/5", "/webtag/STAT$TEMPERATURE:AVERAGE:HRS(87000)$",
                    "/image/getBasicGraph/1/800/600", "/data/getData/1/5000000/500"], short)
    if "wide" in parts:
        under_load("ten-year series of three types, statistics tags over an hour, a day, a year and ten years, "
                   "pictures from 100 x 80 to 2048 x 2048 and 30-day daily-rain series",
                   ["/data/getData/10/5000000/500", "/webtag/STAT$TEMPERATURE:AVERAGE:HRS(87000)$",
                    "/image/getBasicGraph/1/800/600", "/data/getData/4/5000000/500",
                    "/webtag/STAT$TEMPERATURE:MAXIMUM:HRS(1)$", "/image/getBasicGraph/4/2048/2048",
                    "/data/getData/1/5000000/500", "/webtag/STAT$RAIN:TOTAL:HRS(24)$",
                    "/image/getBasicGraph/1/320/240", "/webtag/STAT$PRESSURE:MINIMUM:HRS(8760)$",
                    "/data/getData/10/43200/5", "/image/getBasicGraph/1/1280/1024"], short)
    if "lone" in parts:
        lone_pictures(proc)
PY
