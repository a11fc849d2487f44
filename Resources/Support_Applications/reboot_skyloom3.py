#!/usr/bin/env python3
"""Starts Skyloom again after it has ended while this script still runs.

Usage: reboot_skyloom3.py <path of the Skyloom executable>

Skyloom starts this script as its child when the `kicker` setting is on, with
its own process id in SKYLOOM_PID, and ends it (SIGTERM) before every orderly
exit. When Skyloom ends any other way (its watchdog found it hung), the script
sees that process gone: it waits a moment, starts the executable again in a
session of its own, and exits. The restarted program starts its own copy of
this script. Without SKYLOOM_PID the script watches its parent process.
"""
import os
import signal
import subprocess
import sys
import time

POLL_SECONDS = 1.0
RELAUNCH_DELAY_SECONDS = 2.0


def alive(pid):
    """True while the process exists and has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False
    except (OSError, IndexError):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return False
        except PermissionError:
            pass
        return True


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: reboot_skyloom3.py <executable>\n")
        return 2
    executable = argv[1]
    if not (os.path.isfile(executable) and os.access(executable, os.X_OK)):
        sys.stderr.write("reboot_skyloom3.py: not an executable: %s\n" % executable)
        return 2

    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(0))
    signal.signal(signal.SIGINT, lambda signum, frame: sys.exit(0))
    watched = os.environ.get("SKYLOOM_PID", "")
    if watched.isdigit():
        pid = int(watched)
        while alive(pid):
            time.sleep(POLL_SECONDS)
    else:
        parent = os.getppid()
        while os.getppid() == parent:
            time.sleep(POLL_SECONDS)

    time.sleep(RELAUNCH_DELAY_SECONDS)
    subprocess.Popen([executable], stdin=subprocess.DEVNULL, close_fds=True,
                     start_new_session=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
