#!/usr/bin/env python3
"""Runs two builds of a DOS program under doscount on the route files of the
fault sweep (tests/system/fixtures.h), with the screen and with standard
output redirected, and compares what they do: the DOS and BIOS calls in
order, the files left, the redirected output and the screen. Prints the
instructions of each run and exits 1 when any run differs.

  bench/dos/compare_calls.py BUILD/bench/doscount OLD.EXE NEW.EXE
"""

import os
import subprocess
import sys
import tempfile


def distinct_lines(count, width, stem):
    return b"".join((stem + str(i)).ljust(width, ".").encode() + b"\r\n" for i in range(count))


def cases():
    long_output = (distinct_lines(20, 40, "first ") + b"first 19" + b"." * 32 + b"\r\n" +
                   distinct_lines(12, 40, "second "))
    many = b"\r\n\r\n" + b"".join(("group %d\r\n" % g).encode() * (g % 5 + 1) for g in range(12))
    return [
        ("empty", b"", None),
        ("tiny", b"alpha\r\nalpha\r\nbeta\r\n", None),
        ("long-output", long_output, None),
        ("crlf-across-blocks", b"a" * 511 + b"\r\nb\r\nb\r\nc", None),
        ("line-too-long", b"first\r\nfirst\r\n" + b"x" * 40000 + b"\r\nlast\r\n", None),
        ("many-duplicates", many + b"end", None),
        ("stale-new-file", long_output, b"#" * 3000),
        ("no-route-file", None, None),
    ]


def run(doscount, program, route, stale, redirected, work):
    drive = os.path.join(work, "c")
    subprocess.call(["rm", "-rf", drive])
    system = os.path.join(drive, "zul", "system")
    os.makedirs(system)
    if route is not None:
        open(os.path.join(system, "hroute.sys"), "wb").write(route)
    if stale is not None:
        open(os.path.join(system, "hroute.new"), "wb").write(stale)
    files = {name: os.path.join(work, name) for name in ("calls", "screen", "stdout")}
    argv = [doscount, "--drive", drive, "--calls", files["calls"], "--screen", files["screen"]]
    if redirected:
        argv += ["--stdout", files["stdout"]]
    done = subprocess.run(argv + [program], capture_output=True, text=True)
    counts = dict(l.split(" ", 1) for l in done.stdout.splitlines() if " " in l)
    left = {name: open(os.path.join(system, name), "rb").read() for name in sorted(os.listdir(system))}
    seen = {name: open(path, "rb").read() if os.path.exists(path) else b""
            for name, path in files.items()}
    if not redirected:
        seen["stdout"] = b""
    return counts, left, seen, done.returncode


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    doscount, old, new = sys.argv[1:]
    work = tempfile.mkdtemp(prefix="vorla-calls-")
    differ = []
    try:
        print("%-20s %-10s %12s %12s" % ("route file", "output", "old", "new"))
        for name, route, stale in cases():
            for redirected in (False, True):
                a = run(doscount, old, route, stale, redirected, work)
                b = run(doscount, new, route, stale, redirected, work)
                output = "redirected" if redirected else "screen"
                same = a[1:] == b[1:]
                print("%-20s %-10s %12s %12s%s" % (
                    name, output, a[0].get("instructions"), b[0].get("instructions"),
                    "" if same else "  DIFFERS"))
                if not same:
                    differ.append("%s %s" % (name, output))
    finally:
        subprocess.call(["rm", "-rf", work])
    if differ:
        sys.exit("different calls, files or output: " + ", ".join(differ))
    print("the same calls, files, output and screen in every case")


if __name__ == "__main__":
    main()
