#!/usr/bin/env python3
"""Whole-process benchmark of vorla against what a user would run instead.

In one invocation, alternating the order every round, it runs on a fresh copy
of the same generated route file:

  vorla, stdout /dev/null   vorla --drive C=<scratch>, standard output to /dev/null
  vorla, pseudo terminal    the same with standard output on a pseudo terminal
  direct C program          direct_dedup: the same job written directly in C
                            (1 MiB blocks, memchr, memcmp, the same display
                            text, fsync, delete, rename), standard output to
                            /dev/null
  uniq && mv                LC_ALL=C sh -c 'uniq in > new && mv new in'
  durable floor             durable_copy: cat in > new, fsync, rename
  vorla, FAT32 image        vorla --drive C=<image>: the route file on a FAT32
                            volume in a disk image made by mkfs.fat and mtools

and prints medians, min/max, user and system time, the time spent off the
CPU (mostly fsync), peak RSS, the ratios the performance goal names and
whether each result equals uniq's (the image's route file read back with
mtools, the volume checked with fsck.fat). It exits with 1, naming them on its last
line, when a goal line says FAIL or a command failed.

  bench/run.py                      # the goal suite (builds build-bench/ first)
  bench/run.py --suite all          # the goal suite, long lines and 0% duplicates
  bench/run.py --size 100M --dupes 0 --lines long --rounds 3
  bench/run.py --suite smoke        # a tiny file, one round: keeps the script working
  bench/run.py --suite dos          # the DOS instruction table alone (bench/dos/README.md)

Every suite ends with the DOS section: VORLA.EXE's instructions against a
direct DOS program's, counted by bench/dos/doscount (bench/dos/dos_bench.py).
"""

import argparse
import fcntl
import os
import pty
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "dos"))
import dos_bench  # noqa: E402  (the DOS section)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = {"64K": 64 << 10, "256K": 256 << 10, "10M": 10 << 20, "100M": 100 << 20, "1G": 1 << 30}
RSS_GOAL_KB = 4096
# How far vorla's processor time per byte may vary between 10 MB and 1 GB.
LINEAR_LIMIT = 1.25
FAILURES = []
FAT_TOOLS = ("mkfs.fat", "mmd", "mcopy", "mdir", "fsck.fat")
# mtools checks no geometry and reads no configuration of the host.
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null", LC_ALL="C")


def human_size(n):
    for unit, size in (("GB", 1 << 30), ("MB", 1 << 20), ("KB", 1 << 10)):
        if n >= size:
            return "%g %s" % (round(n / size, 1), unit)
    return "%d B" % n


class Tools:
    def __init__(self, build):
        self.build = build
        self.vorla = os.path.join(build, "src", "vorla")
        self.make_route = os.path.join(build, "bench", "make_route")
        self.durable_copy = os.path.join(build, "bench", "durable_copy")
        self.direct_dedup = os.path.join(build, "bench", "direct_dedup")
        self.measure = os.path.join(build, "bench", "measure")

    def ensure(self, may_build):
        if may_build:
            if not os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
                subprocess.check_call(["cmake", "-S", ROOT, "-B", self.build, "-G", "Ninja",
                                       "-DCMAKE_BUILD_TYPE=Release"], stdout=subprocess.DEVNULL)
            subprocess.check_call(["cmake", "--build", self.build, "--target", "vorla",
                                   "make_route", "durable_copy", "direct_dedup", "measure"],
                                  stdout=subprocess.DEVNULL)
        for tool in (self.vorla, self.make_route, self.durable_copy, self.direct_dedup,
                     self.measure):
            if not os.access(tool, os.X_OK):
                sys.exit("run.py: %s is missing; build the project first" % tool)


class Dataset:
    """A generated route file and uniq's result for it, kept between runs."""

    def __init__(self, tools, data_dir, size, dupes, lines, seed):
        self.size_name, self.dupes, self.lines = size, dupes, lines
        stem = "route-%s-%d-%s-s%d" % (size, dupes, lines, seed)
        self.path = os.path.join(data_dir, stem + ".txt")
        self.expected = os.path.join(data_dir, stem + ".uniq")
        stamp = os.path.getmtime(tools.make_route)
        if not os.path.exists(self.expected) or os.path.getmtime(self.path) < stamp:
            subprocess.check_call([tools.make_route, "--size", str(SIZES[size]), "--dupes",
                                   str(dupes), "--lines", lines, "--seed", str(seed), self.path],
                                  stdout=subprocess.DEVNULL)
            with open(self.path, "rb") as source, open(self.expected, "wb") as out:
                subprocess.check_call(["uniq"], stdin=source, stdout=out,
                                      env=dict(os.environ, LC_ALL="C"))
        self.bytes = os.path.getsize(self.path)
        with open(self.path, "rb") as f:
            self.line_count = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 22), b""))

    def title(self):
        return "%s, %d%% duplicates, %s lines (%d bytes, %d lines)" % (
            human_size(self.bytes), self.dupes, self.lines, self.bytes, self.line_count)


class CommandFailed(Exception):
    pass


def find_fat_tool(name):
    """The tool's path: mkfs.fat and fsck.fat are in /usr/sbin, often not on PATH."""
    search = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])
    return shutil.which(name, path=search)


def fat_tools_present():
    return all(find_fat_tool(t) for t in FAT_TOOLS)


def fat_tool(name, *args):
    """Runs a FAT tool; answers its output, or raises CommandFailed."""
    done = subprocess.run([find_fat_tool(name), *args], stdin=subprocess.DEVNULL,
                          capture_output=True, env=MTOOLS_ENV)
    if done.returncode != 0:
        raise CommandFailed("%s %s: %s" % (name, " ".join(args),
                                           (done.stdout + done.stderr).decode(errors="replace")))
    return done.stdout.decode(errors="replace")


def route_image(dataset):
    """A FAT32 image holding the dataset as ZUL\\SYSTEM\\HROUTE.SYS, made once
    and kept beside it: room for the route file and its replacement, and
    more."""
    image = dataset.path[:-len(".txt")] + ".fat32.img"
    if os.path.exists(image) and os.path.getmtime(image) >= os.path.getmtime(dataset.path):
        return image
    partial = image + ".partial"
    if os.path.exists(partial):
        os.unlink(partial)
    # FAT32 wants at least 65525 clusters: 64 MB of 1 KB clusters at least.
    kilobytes = max(64 << 10, (dataset.bytes * 3 // 1024) + (32 << 10))
    fat_tool("mkfs.fat", "-C", "-F", "32", "--invariant", partial, str(kilobytes))
    fat_tool("mmd", "-i", partial, "::ZUL", "::ZUL/SYSTEM")
    fat_tool("mcopy", "-i", partial, dataset.path, "::ZUL/SYSTEM/HROUTE.SYS")
    os.replace(partial, image)
    return image


class Measurement:
    def __init__(self, wall, user, system, rss_kb, terminal_bytes=0):
        self.wall, self.user, self.system, self.rss_kb = wall, user, system, rss_kb
        self.terminal_bytes = terminal_bytes


def drain(master, counter):
    while True:
        try:
            data = os.read(master, 1 << 16)
        except OSError:
            return
        if not data:
            return
        counter[0] += len(data)


def spawn_and_measure(tools, argv, cwd, env, on_terminal):
    """Runs argv once under the measure helper; answers its cost."""
    err = tempfile.TemporaryFile()
    result = tempfile.NamedTemporaryFile(prefix="vorla-measure-", delete=False)
    result.close()
    master = slave = None
    counter = [0]
    reader = None
    if on_terminal:
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        reader = threading.Thread(target=drain, args=(master, counter), daemon=True)
        reader.start()
        stdout = slave
    else:
        stdout = subprocess.DEVNULL
    try:
        subprocess.check_call([tools.measure, result.name] + argv, cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, stdout=stdout, stderr=err)
        if on_terminal:
            os.close(slave)
            reader.join(timeout=10)
            os.close(master)
        with open(result.name) as f:
            wall, user, system, rss_kb, code = f.read().split()
    finally:
        os.unlink(result.name)
    if int(code) != 0:
        err.seek(0)
        raise CommandFailed("exited with %s %s" % (code, err.read().decode(errors="replace").strip()))
    return Measurement(float(wall), float(user), float(system), int(rss_kb), counter[0])


class Command:
    """One way of replacing the route file by its de-duplicated lines."""

    def __init__(self, key, label, tools, scratch):
        self.key, self.label, self.tools = key, label, tools
        self.on_terminal = key == "vorla-pty"
        self.env = dict(os.environ, LC_ALL="C")
        if key == "vorla-image":
            self.cwd = os.path.join(scratch, key)
            self.target = os.path.join(self.cwd, "disk.img")
            self.argv = [tools.vorla, "--drive", "C=" + self.target]
        elif key.startswith("vorla"):
            drive = os.path.join(scratch, key)
            self.cwd = drive
            self.target = os.path.join(drive, "zul", "system", "hroute.sys")
            self.argv = [tools.vorla, "--drive", "C=" + drive]
        else:
            self.cwd = os.path.join(scratch, key)
            self.target = os.path.join(self.cwd, "in")
            if key == "uniq":
                self.argv = ["sh", "-c", "uniq in > new && mv new in"]
            elif key == "direct":
                self.argv = [tools.direct_dedup, "in", "new"]
            else:
                self.argv = [tools.durable_copy, "in", "new"]
        self.runs = []
        self.failure = None

    def prepare(self, dataset):
        shutil.rmtree(self.cwd, ignore_errors=True)
        os.makedirs(os.path.dirname(self.target))
        # The image is copied whole, free space and all, as a real image
        # file lies on the disk.
        source = route_image(dataset) if self.key == "vorla-image" else dataset.path
        shutil.copyfile(source, self.target)
        # The copy's own write-back must not land inside the measured run.
        os.sync()

    def run(self, dataset, verify):
        self.prepare(dataset)
        m = spawn_and_measure(self.tools, self.argv, self.cwd, self.env, self.on_terminal)
        # The floor only copies; every other command must leave uniq's result.
        expected = dataset.path if self.key == "floor" else dataset.expected
        if verify and self.key == "vorla-image":
            self.verify_image(expected)
        elif verify and subprocess.call(["cmp", "-s", self.target, expected]) != 0:
            raise CommandFailed("left a route file that is not the expected result")
        self.runs.append(m)
        shutil.rmtree(self.cwd, ignore_errors=True)
        return m

    def verify_image(self, expected):
        """The image's route file against the expected one, no new file left
        behind, and a volume fsck.fat finds clean."""
        listing = fat_tool("mdir", "-b", "-i", self.target, "::ZUL/SYSTEM")
        names = sorted(os.path.basename(line.strip()).upper()
                       for line in listing.splitlines() if line.strip())
        if names != ["HROUTE.SYS"]:
            raise CommandFailed("left %s in \\ZUL\\SYSTEM of the image" % ", ".join(names))
        copy = os.path.join(self.cwd, "hroute.sys")
        fat_tool("mcopy", "-n", "-i", self.target, "::ZUL/SYSTEM/HROUTE.SYS", copy)
        if subprocess.call(["cmp", "-s", copy, expected]) != 0:
            raise CommandFailed("left a route file on the image that is not the expected result")
        fat_tool("fsck.fat", "-n", self.target)

    def median(self):
        return statistics.median(m.wall for m in self.runs)


LABELS = [
    ("vorla-null", "vorla, stdout /dev/null"),
    ("vorla-pty", "vorla, pseudo terminal"),
    ("direct", "direct C program (memchr)"),
    ("uniq", "uniq in > new && mv new in"),
    ("floor", "durable floor (cat, fsync, mv)"),
    ("vorla-image", "vorla, FAT32 image"),
]


def ms(seconds):
    return "%7.1f" % (seconds * 1000)


def run_table(tools, dataset, keys, rounds, scratch, verify=True):
    commands = [Command(k, l, tools, scratch) for k, l in LABELS if k in keys]
    print("\n== %s, %d round%s" % (dataset.title(), rounds, "" if rounds == 1 else "s"))
    sys.stdout.flush()
    for r in range(rounds):
        shift = r % len(commands)
        for command in commands[shift:] + commands[:shift]:
            if command.failure is None:
                try:
                    command.run(dataset, verify)
                except CommandFailed as failure:
                    command.failure = str(failure)
                    FAILURES.append("%s on %s: %s" % (command.label, dataset.title(), failure))
                    shutil.rmtree(command.cwd, ignore_errors=True)
    print("%-32s %8s %8s %8s %8s %8s %8s %9s" % (
        "command (ms)", "median", "min", "max", "user", "sys", "off-cpu", "peak RSS"))
    for c in commands:
        if c.failure is not None:
            print("%-32s FAILED: %s" % (c.label, c.failure))
            continue
        walls = [m.wall for m in c.runs]
        user = statistics.median(m.user for m in c.runs)
        system = statistics.median(m.system for m in c.runs)
        off = statistics.median(m.wall - m.user - m.system for m in c.runs)
        print("%-32s %8s %8s %8s %8s %8s %8s %6d KB" % (
            c.label, ms(statistics.median(walls)), ms(min(walls)), ms(max(walls)), ms(user),
            ms(system), ms(max(off, 0.0)), max(m.rss_kb for m in c.runs)))
    return {c.key: c for c in commands}


class Goals:
    def __init__(self):
        self.lines = []  # (goal, line shown, met)

    def check(self, text, value, limit, unit=""):
        ok = value <= limit
        self.lines.append((text, "  %-58s %8.3g%s (limit %g%s) %s" % (
            text, value, unit, limit, unit, "PASS" if ok else "FAIL"), ok))
        return ok

    def failed(self, text, why):
        self.lines.append((text, "  %-58s %s FAIL" % (text, why), False))

    def ratio(self, text, results, a, b, limit):
        if a in results and b in results:
            if results[a].failure or results[b].failure:
                self.failed(text, "(a command failed)")
                return
            self.check(text, results[a].median() / results[b].median(), limit)

    def report(self):
        """Prints the goal lines; answers the names of those that failed."""
        if not self.lines:
            return []
        print("\n== goal")
        print("\n".join(line for _, line, _ in self.lines))
        return [goal for goal, _, met in self.lines if not met]


def rss_goals(goals, name, results):
    for key in ("vorla-null", "vorla-pty", "vorla-image"):
        if key in results:
            if results[key].failure:
                goals.failed("%s %s: peak RSS" % (name, key), "(failed)")
                continue
            peak = max(m.rss_kb for m in results[key].runs)
            goals.check("%s %s: peak RSS" % (name, key), peak / 1024, RSS_GOAL_KB / 1024, " MB")


def host_goals(goals, name, results, uniq_limit):
    """vorla against the durable floor, the direct C program and uniq, and
    its terminal run against its run to /dev/null."""
    goals.ratio("%s: vorla (/dev/null) / durable floor" % name, results, "vorla-null", "floor",
                1.5)
    goals.ratio("%s: vorla (/dev/null) / direct C program" % name, results, "vorla-null",
                "direct", 1.0)
    goals.ratio("%s: vorla (/dev/null) / uniq" % name, results, "vorla-null", "uniq", uniq_limit)
    goals.ratio("%s: vorla (terminal) / vorla (/dev/null)" % name, results, "vorla-pty",
                "vorla-null", 1.0)


def linear_goal(goals, tables):
    """vorla's processor time per byte (user and system) at each size: the
    largest over the smallest stays near 1 when the cost grows with the file
    and nothing else."""
    text = "10 MB to 1 GB: vorla (/dev/null) CPU time per byte, max / min"
    per_byte = []
    for size, results in tables:
        c = results.get("vorla-null")
        if c is None or c.failure or not c.runs:
            goals.failed(text, "(a run failed)")
            return
        per_byte.append(statistics.median(m.user + m.system for m in c.runs) / size)
    goals.check(text, max(per_byte) / min(per_byte), LINEAR_LIMIT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                        help="build folder (configured as Release when new)")
    parser.add_argument("--no-build", action="store_true", help="use the build folder as it is")
    parser.add_argument("--vorla", help="another vorla binary to measure (an older build)")
    parser.add_argument("--suite", choices=["goal", "all", "smoke", "dos"], default="goal")
    parser.add_argument("--size", choices=sorted(SIZES), help="one table of this size")
    parser.add_argument("--dupes", type=int, default=50, help="percentage of repeated lines")
    parser.add_argument("--lines", choices=["short", "long"], default="short")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--data", default=None,
                        help="where generated files are kept (default /dev/shm/vorla-bench-data)")
    parser.add_argument("--scratch", default=None,
                        help="where the runs take place; fsync is only real on a disk "
                             "(default a new folder under $TMPDIR or /var/tmp)")
    args = parser.parse_args()

    tools = Tools(os.path.abspath(args.build))
    tools.ensure(not args.no_build)
    if args.vorla:
        tools.vorla = os.path.abspath(args.vorla)
    smoke = args.suite == "smoke"
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else tempfile.gettempdir()
    cleanup = []
    data_dir = args.data
    if data_dir is None:
        data_dir = tempfile.mkdtemp(prefix="vorla-smoke-data-", dir=shm) if smoke else \
            os.path.join(shm, "vorla-bench-data")
        if smoke:
            cleanup.append(data_dir)
    os.makedirs(data_dir, exist_ok=True)
    scratch_root = args.scratch or (shm if smoke else os.environ.get("TMPDIR", "/var/tmp"))
    os.makedirs(scratch_root, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="vorla-bench-", dir=scratch_root)
    cleanup.append(scratch)
    print("scratch %s, data %s, vorla %s" % (scratch, data_dir, tools.vorla))

    # The image row runs where the FAT tools are; its goal fails without them.
    image_keys = ["vorla-image"] if fat_tools_present() else []
    if not image_keys:
        print("mkfs.fat, mtools or fsck.fat missing: no runs on a FAT32 image")
    all_keys = [k for k, _ in LABELS if k != "vorla-image"]
    goals = Goals()
    try:
        def table(size, dupes, lines, keys=all_keys, rounds=args.rounds):
            dataset = Dataset(tools, data_dir, size, dupes, lines, args.seed)
            return run_table(tools, dataset, keys, rounds, scratch)

        if args.suite == "dos":
            pass  # the DOS section alone, below
        elif smoke:
            table("64K", 50, "short", keys=all_keys + image_keys, rounds=1)
            table("256K", 90, "long", rounds=1)
        elif args.size:
            results = table(args.size, args.dupes, args.lines, keys=all_keys + image_keys)
            name = "%s/%d%%/%s" % (args.size, args.dupes, args.lines)
            host_goals(goals, name, results, 0.5)
            goals.ratio("%s: image/directory (FAT32)" % name, results, "vorla-image",
                        "vorla-null", 1.5)
            rss_goals(goals, name, results)
        else:
            r50 = table("100M", 50, "short", keys=all_keys + image_keys)
            host_goals(goals, "100 MB, 50%", r50, 0.5)
            image_goal = "100 MB, 50%: image/directory (FAT32)"
            if image_keys:
                goals.ratio(image_goal, r50, "vorla-image", "vorla-null", 1.5)
            else:
                goals.failed(image_goal, "(needs mkfs.fat, mtools and fsck.fat)")
            r90 = table("100M", 90, "short")
            host_goals(goals, "100 MB, 90%", r90, 0.6)
            goals.ratio("100 MB, 90%: vorla (terminal) / uniq", r90, "vorla-pty", "uniq", 0.6)
            r10 = table("10M", 50, "short", keys=["vorla-null", "vorla-pty"] + image_keys, rounds=3)
            rss_goals(goals, "10 MB", r10)
            rss_goals(goals, "100 MB", r50)
            r1g = table("1G", 50, "short",
                        keys=["vorla-null", "vorla-pty", "direct", "uniq", "floor"] + image_keys,
                        rounds=1)
            rss_goals(goals, "1 GB", r1g)
            linear_goal(goals, [(10 << 20, r10), (100 << 20, r50), (1 << 30, r1g)])
            if args.suite == "all":
                table("100M", 50, "long")
                table("100M", 0, "short")
        if not args.size:
            FAILURES.extend(dos_bench.dos_section(tools.build, data_dir, goals, smoke,
                                                  may_build=not args.no_build))
        missed = goals.report()
    finally:
        for folder in cleanup:
            shutil.rmtree(folder, ignore_errors=True)
    problems = ["failed: " + "; ".join(FAILURES)] if FAILURES else []
    if missed:
        problems.append("%d goal line%s FAIL: %s" % (
            len(missed), "" if len(missed) == 1 else "s", "; ".join(missed)))
    if problems:
        sys.stdout.flush()
        sys.exit("run.py: " + "; ".join(problems))


if __name__ == "__main__":
    main()
