#!/usr/bin/env python3
"""Runs of the built vorla killed with SIGKILL, on a small and a larger
route file: at random moments, and on entry to each system call of the end
phase (from the last read of the route file to the exit), the second by
strace's injection. After every kill the route file is intact or replaced,
never absent (the drive renames the new file over the route file the
program deleted), with its mode kept; a new file left behind is its
owner's alone (or has the route file's mode, which it takes just before the
rename); and the drive's lock is free again.

Usage: killed_runs_test.py VORLA [SEED]
Skipped (77) without strace or where tracing is refused.
"""

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from route_drive import INTACT, REPLACED, RouteDrive, make_route_text, report, run, skip

# Calls whose count varies from run to run, or that only manage memory: a
# kill there is a kill just before the next call.
UNCOUNTED = {"futex", "mmap", "munmap", "mprotect", "madvise", "brk", "rt_sigprocmask"}

failures = []
ENVIRONMENT = dict(os.environ)
# LeakSanitizer cannot run under ptrace; a sanitizer build runs without it.
ENVIRONMENT["ASAN_OPTIONS"] = ENVIRONMENT.get("ASAN_OPTIONS", "") + ":detect_leaks=0"


# The route file's mode, which the replaced one keeps: not the umask's, so
# that a file that merely got the umask's mode is told apart.
ROUTE_MODE = 0o640


def check_after_kill(drive, label, tally):
    state = drive.state()
    tally[state] = tally.get(state, 0) + 1
    if state not in (INTACT, REPLACED):
        failures.append("%s: %s" % (label, state))
    # The new file is its owner's alone until, just before it replaces the
    # route file, it takes the route file's mode.
    if os.path.exists(drive.new) and os.stat(drive.new).st_mode & 0o7777 not in (0o600,
                                                                                ROUTE_MODE):
        failures.append("%s: hroute.new has mode %o" % (label, os.stat(drive.new).st_mode))
    if state == REPLACED and os.stat(drive.route).st_mode & 0o7777 != ROUTE_MODE:
        failures.append("%s: the replaced route file has mode %o" %
                        (label, os.stat(drive.route).st_mode))
    if not drive.lock_is_free():
        failures.append("%s: the drive is still locked after the kill" % label)
    return state


def one_run_seconds(vorla, drive):
    times = []
    for _ in range(3):
        drive.restore()
        start = time.monotonic()
        run(vorla, drive.args(), env=ENVIRONMENT, check=True)
        times.append(time.monotonic() - start)
    return sorted(times)[1]


def random_kills(vorla, drive, count, chooser):
    # A run as a whole takes a little longer than this measure of it, so
    # some kills still miss it.
    spread = one_run_seconds(vorla, drive)
    tally = {}
    finished = 0
    for _ in range(count):
        drive.restore()
        delay = chooser.uniform(0, spread)
        process = subprocess.Popen([vorla, *drive.args()], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=ENVIRONMENT)
        time.sleep(delay)
        process.send_signal(signal.SIGKILL)
        process.wait()
        if process.returncode != -signal.SIGKILL:
            finished += 1
        check_after_kill(drive, "killed after %.4f s" % delay, tally)
    return spread, tally, finished


# One invocation per line of strace -f: "PID  name(..." complete or
# unfinished; a "<... name resumed>" line continues one already counted.
CALL = re.compile(r"^(\d+)\s+([a-z0-9_]+)\((.*)$")


def end_phase_calls(vorla, drive, scratch):
    """The main thread's system calls after its last read of the route file,
    each as (name, how many calls of that name the thread has made with
    it)."""
    drive.restore()
    trace = os.path.join(scratch, "trace")
    subprocess.run(["strace", "-f", "-qq", "-y", "-o", trace, vorla, *drive.args()],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=ENVIRONMENT,
                   check=True)
    calls = []
    main = None
    with open(trace, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = CALL.match(line)
            if match is None:
                continue
            main = main or match.group(1)
            if match.group(1) == main:
                calls.append((match.group(2), match.group(3)))
    last_read = max(i for i, (name, args) in enumerate(calls)
                    if name in ("read", "pread64") and re.match(r"\d+<[^>]*/hroute\.sys>", args))
    counts = {}
    numbered = []
    for i, (name, _) in enumerate(calls):
        counts[name] = counts.get(name, 0) + 1
        if i > last_read and name not in UNCOUNTED:
            numbered.append((name, counts[name]))
    return numbered


def injected_kills(vorla, drive, scratch):
    results = []
    tally = {}
    for name, number in end_phase_calls(vorla, drive, scratch):
        drive.restore()
        strace = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + name,
                                 "-e", "inject=%s:signal=KILL:when=%d" % (name, number), vorla,
                                 *drive.args()], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=ENVIRONMENT)
        label = "killed at %s #%d" % (name, number)
        if strace.returncode not in (-signal.SIGKILL, 128 + signal.SIGKILL):
            failures.append("%s: the run was not killed (status %d)" % (label, strace.returncode))
        results.append((name, number, check_after_kill(drive, label, tally)))
    return results, tally


def print_tally(title, tally):
    print(title)
    for state, times in sorted(tally.items()):
        print("  %4d  %s" % (times, state))


def main():
    vorla = sys.argv[1]
    if shutil.which("strace") is None:
        skip("strace not installed")
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True)
    if probe.returncode != 0:
        skip("tracing refused")
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else random.randrange(1 << 32)
    print("seed %d (give it as the second argument to repeat the kill times)" % seed)
    chooser = random.Random(seed)
    with tempfile.TemporaryDirectory() as scratch:
        for size, kills in ((20_000, 120), (3_000_000, 80)):
            drive = RouteDrive(os.path.join(scratch, "c%d" % size), make_route_text(size, seed),
                               ROUTE_MODE)
            spread, tally, finished = random_kills(vorla, drive, kills, chooser)
            print_tally("route file of %d bytes: %d SIGKILLs within %.1f ms of the start "
                        "(%d runs had ended before it):" % (len(drive.original), kills,
                                                            spread * 1e3, finished), tally)
            results, tally = injected_kills(vorla, drive, scratch)
            print_tally("route file of %d bytes: a SIGKILL at each of the %d system calls of "
                        "the end phase:" % (len(drive.original), len(results)), tally)
            changes = [(name, number, state) for i, (name, number, state) in enumerate(results)
                       if i == 0 or state != results[i - 1][2]]
            print("  by call: " + "; ".join("from %s #%d %s" % change for change in changes))
    return report(failures,
                  "every kill left the route file intact or replaced")


if __name__ == "__main__":
    sys.exit(main())
