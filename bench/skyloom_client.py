"""What the whole-program bench scripts share: the program's environment for
a home folder, its remote-control server's client, the wait for its first
sample, and its stop.

The scripts' Python runs from a heredoc; bench/ten_years_home.sh puts the
bench folder on PYTHONPATH."""
import collections, contextlib, os, re, signal, socket, subprocess, sys, time

PORT = 49255  # the remote-control server's fixed port

def home_env(home, **extra):
    """The environment of a program whose home folder is `home`."""
    return dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/.local/share", XDG_CONFIG_HOME=home + "/.config",
                XDG_CACHE_HOME=home + "/.cache", **extra)

def month_file(home, when=None):
    """The data file of the month holding `when` (seconds since the epoch; now if None)."""
    t = time.localtime(when)
    return f"{home}/.local/share/SkyloomData/Location1/{t.tm_year}/{t.tm_mon}_SkyloomData.slm"

def port_taken():
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", PORT)) == 0

# seconds: the time from connecting to the end; status: the HTTP status, code:
# the ERROR code of the answer (None unless the whole answer was read); body:
# the bytes read; error: None, "hung up", or the name of the socket error.
Answer = collections.namedtuple("Answer", "seconds status code body error")

def ask(path, source="127.0.0.1", timeout=60, hang_up=None):
    """One GET of `path` from the loopback address `source`; hang_up: 'sent'
    closes right after the request, 'read' after the first bytes of the answer."""
    start = time.monotonic()
    data = b""
    try:
        with socket.socket() as s:
            s.settimeout(timeout)
            s.bind((source, 0))
            s.connect(("127.0.0.1", PORT))
            s.sendall(f"GET {path} HTTP/1.0\r\nHost: x\r\n\r\n".encode())
            if hang_up == "sent":
                return Answer(time.monotonic() - start, None, None, data, "hung up")
            while chunk := s.recv(1 << 20):
                data += chunk
                if hang_up == "read":
                    return Answer(time.monotonic() - start, None, None, data, "hung up")
    except OSError as e:
        return Answer(time.monotonic() - start, None, None, data, type(e).__name__)
    status = re.match(rb"HTTP/1\.[01] (\d+)", data)
    code = re.search(rb'id="ERROR">(-?\d+)<', data)
    return Answer(time.monotonic() - start, int(status.group(1)) if status else None,
                  int(code.group(1)) if code else None, data, None)

def first_sample(proc, month, size0, source="127.0.0.1", limit=300, every=0.5, timeout=2):
    """Seconds until the month file `month` has grown past size0 bytes and the
    remote server answers /help with code 0; None if not within `limit`
    seconds, or if the program ended before."""
    start = time.monotonic()
    while time.monotonic() - start < limit and proc.poll() is None:
        if os.path.exists(month) and os.path.getsize(month) > size0 and ask("/help", source, timeout).code == 0:
            return time.monotonic() - start
        time.sleep(every)
    return None

def terminate(proc, grace=30):
    """SIGTERM, then a kill if the program is still running `grace` seconds
    later; True if it had to be killed."""
    if proc.poll() is not None:
        return False
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(grace)
        return False
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return True

@contextlib.contextmanager
def running(exe, home):
    """The program `exe` on the home folder `home` (output dropped), from its
    first sample and remote server on (the script exits if they don't come
    within 300 s), then 5 s more; stopped on leaving."""
    month = month_file(home)
    size0 = os.path.getsize(month) if os.path.exists(month) else 0
    proc = subprocess.Popen([exe], env=home_env(home), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        after = first_sample(proc, month, size0)
        if after is None:
            sys.exit("no first sample, or no remote server, within 300 s")
        print(f"first sample and remote server after {after:.0f} s")
        time.sleep(5)
        yield proc
    finally:
        terminate(proc)
