#!/usr/bin/env python3
"""Runs of the built vorla on one drive at the same time.

A run refused because another holds the drive ends at once with 125 and one
line naming the drive, its directory and the holder, having touched nothing;
--wait waits for the drive; a directory mapped as two drives runs. Then two
and three runs are started at random offsets, again and again: every time
the route file ends up replaced, each run either replaced it (in turn with
the others) or was refused, and the refused ones name a run of the trial.

Usage: concurrent_runs_test.py VORLA [SEED]
"""

import fcntl
import os
import random
import re
import subprocess
import sys
import tempfile
import time

from route_drive import IN_USE, REPLACED, RouteDrive, make_route_text, report, run

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def refusal_pattern(drive):
    # The holder's command name is left out when the holder ends between the
    # lock's test and the reading of its name.
    return re.compile(r"vorla: drive C: \(" + re.escape(drive.root) +
                      r"\) is in use by (process (\d+)( \([^)]*\))?|another process); "
                      r"--wait waits for it\n")


def refused_run_touches_nothing(vorla, drive, scratch):
    """A drive locked by this test: the run is refused and names this
    process; with --wait it waits until the lock is given back."""
    drive.restore()
    dump = os.path.join(scratch, "screen.txt")
    descriptor = os.open(drive.root, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(descriptor, fcntl.LOCK_EX)
    before = drive.snapshot()
    result = run(vorla, drive.args("--screen-dump", dump))
    check(result.returncode == IN_USE, "refused run exits %d" % result.returncode)
    match = refusal_pattern(drive).fullmatch(result.stderr.decode())
    check(match is not None and match.group(2) == str(os.getpid()),
          "refusal names the drive, its directory and this process: %r" % result.stderr)
    check(drive.snapshot() == before, "a refused run touches nothing on the drive")
    check(not os.path.exists(dump), "a refused run writes no screen dump")

    waiting = subprocess.Popen([vorla, *drive.args("--wait")], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(0.5)
    check(waiting.poll() is None, "--wait waits while the drive is held")
    check(drive.snapshot() == before, "a waiting run touches nothing on the drive")
    os.close(descriptor)
    _, errors = waiting.communicate(timeout=30)
    check(waiting.returncode == 0 and errors == b"",
          "--wait runs once the drive is free: %d %r" % (waiting.returncode, errors))
    check(drive.state() == REPLACED, "--wait replaces the route file: " + drive.state())


def same_directory_twice(vorla, drive):
    drive.restore()
    result = run(vorla, ["--drive", "C=" + drive.root, "--drive", "D=" + drive.root + "/."])
    check(result.returncode == 0 and result.stderr == b"",
          "one directory as C: and D: runs: %d %r" % (result.returncode, result.stderr))
    check(drive.state() == REPLACED, "one directory as C: and D: replaces: " + drive.state())


def one_run_seconds(vorla, drive):
    times = []
    for _ in range(5):
        drive.restore()
        start = time.monotonic()
        run(vorla, drive.args(), check=True)
        times.append(time.monotonic() - start)
    return sorted(times)[2]


def trial(vorla, drive, runs, wait, spread, chooser):
    """Starts runs at random offsets within spread seconds. Answers how they
    ended in short, and what went wrong or None."""
    drive.restore()
    offsets = sorted(chooser.uniform(0, spread) for _ in range(runs))
    extra = ["--wait"] if wait else []
    processes = []
    start = time.monotonic()
    for offset in offsets:
        delay = start + offset - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        processes.append(subprocess.Popen([vorla, *drive.args(*extra)], stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
    results = [(p.pid, p.communicate(timeout=60)[1], p.returncode) for p in processes]
    pids = {pid for pid, _, _ in results}
    pattern = refusal_pattern(drive)
    succeeded = refused = unnamed = 0
    wrong = []
    for pid, errors, code in results:
        if code == 0 and errors == b"":
            succeeded += 1
            continue
        match = pattern.fullmatch(errors.decode(errors="replace"))
        if wait or code != IN_USE or match is None:
            wrong.append("a run ended with %d %r" % (code, errors))
        elif match.group(2) is None:
            unnamed += 1
        elif int(match.group(2)) not in pids - {pid}:
            wrong.append("a refusal names no other run of the trial: %r" % errors)
        refused += 1 if code == IN_USE else 0
    if succeeded == 0:
        wrong.append("no run replaced the route file")
    state = drive.state()
    if state != REPLACED:
        wrong.append("the route file is " + state)
    outcome = "%d replaced in turn, %d refused" % (succeeded, refused)
    if unnamed:
        outcome += " (%d not naming the holder)" % unnamed
    if wrong:
        outcome = "FAILED: " + wrong[0]
    return outcome, ("%s, offsets %s" % ("; ".join(wrong), ["%.4f" % o for o in offsets])
                     if wrong else None)


def main():
    vorla = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else random.randrange(1 << 32)
    print("seed %d (give it as the second argument to repeat the offsets)" % seed)
    chooser = random.Random(seed)
    with tempfile.TemporaryDirectory() as scratch:
        drive = RouteDrive(os.path.join(scratch, "c"), make_route_text(200_000, seed))
        refused_run_touches_nothing(vorla, drive, scratch)
        same_directory_twice(vorla, drive)
        # Offsets spread over a little more than a run make overlapping runs
        # and runs in turn alike.
        spread = 1.5 * one_run_seconds(vorla, drive)
        print("one run takes %.1f ms; offsets within %.1f ms" % (spread / 1.5 * 1e3, spread * 1e3))
        plans = [(2, False, 200), (3, False, 150), (3, True, 50)]
        for runs, wait, count in plans:
            outcomes = {}
            for _ in range(count):
                outcome, wrong = trial(vorla, drive, runs, wait, spread, chooser)
                outcomes[outcome] = outcomes.get(outcome, 0) + 1
                if wrong is not None:
                    check(False, "%d runs%s: %s" % (runs, " with --wait" if wait else "", wrong))
            print("%d trials of %d runs%s:" % (count, runs, " with --wait" if wait else ""))
            for outcome, times in sorted(outcomes.items()):
                print("  %4d  %s" % (times, outcome))
    return report(failures, "every trial left the route file replaced")


if __name__ == "__main__":
    sys.exit(main())
