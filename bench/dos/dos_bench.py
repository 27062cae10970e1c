"""The DOS instruction benchmark: VORLA.EXE and DIRECT.COM run by doscount on
generated route files, with the screen and with standard output redirected,
their instructions counted and VORLA.EXE's split into the parts of the job.
bench/run.py prints it as its DOS section (--suite dos for it alone)."""

import os
import subprocess
import tempfile

SIZES = [("10 KB", 10 << 10), ("100 KB", 100 << 10), ("1 MB", 1 << 20)]
DUPES = [50, 90]
OUTPUTS = ["screen", "redirected"]
# The goals at 1 MB: VORLA.EXE / DIRECT.COM with the screen and redirected,
# and the instructions of a run on an empty route file.
RATIO_GOALS = {"screen": 2.5, "redirected": 4.0}
EMPTY_GOAL = 5000

# The string space's operations (runtime/string_space.h), named for the
# frames the link-time compiler makes of them, which carry no source file.
STRING_SPACE_CALLS = tuple("vorla::%s(" % name for name in (
    "NewText", "CopyBytes", "CopyText", "FreeText", "KeepText", "TextData", "TextLength"))

# The parts of the job, by the source of the innermost inlined function of
# each counted instruction (first match wins).
PARTS = [
    ("compare", lambda f, fn: fn.startswith(("vorla::TextEqual", "vorla::ValueBytesEqual", "memcmp"))),
    ("scan (line reader)", lambda f, fn: "FindControlByte" in fn
     or f.endswith(("textfile/line_reader.cpp", "textfile/byte_reader.cpp",
                    "textfile/byte_reader.h"))),
    ("string space", lambda f, fn: "runtime/string_space" in f or "block_copy" in f
     or fn in ("memcpy", "memmove", "memset") or fn.startswith(STRING_SPACE_CALLS)),
    ("display (console)", lambda f, fn: "/console/" in f),
    ("call wrappers (platform/dos)", lambda f, fn: "/platform/dos/" in f or "/platform/" in f),
    ("line writer", lambda f, fn: f.endswith(("textfile/line_writer.cpp", "textfile/write_out.h"))),
    ("files (open, close, delete, rename)", lambda f, fn: "/textfile/" in f),
    ("pass", lambda f, fn: "/pass/" in f),
    ("start-up and end", lambda f, fn: "/frame/" in f or "/runtime/" in f),
]
OTHER = "other"


class DosTools:
    def __init__(self, build):
        self.doscount = os.path.join(build, "bench", "doscount")
        self.exe = os.path.join(build, "src", "platform", "dos", "VORLA.EXE")
        self.direct = os.path.join(build, "bench", "dos", "DIRECT.COM")
        self.symbols_exe = os.path.join(build, "bench", "dos", "VORLA_G.EXE")
        self.symbols = os.path.join(build, "bench", "dos", "vorla_exe_symbols_image.elf")
        self.vorla = os.path.join(build, "src", "vorla")
        self.make_route = os.path.join(build, "bench", "make_route")

    def missing(self):
        """Why the section cannot run here, or None."""
        if not os.access(self.doscount, os.X_OK):
            return "doscount is not built (it needs libx86emu: apt-get install libx86emu-dev)"
        for path in (self.exe, self.direct, self.symbols_exe):
            if not os.path.exists(path):
                return ("%s is not built (VORLA_DOS_BACKEND is OFF, or the compiler cannot "
                        "build 16-bit code)" % path)
        return None


class Run:
    def __init__(self, instructions, profile, output, screen, route):
        self.instructions, self.profile = instructions, profile
        self.output, self.screen, self.route = output, screen, route


def run_counted(tools, program, route_file, redirected, work, profile=False):
    """One run of program on a copy of route_file; answers its Run."""
    drive = os.path.join(work, "drive")
    subprocess.call(["rm", "-rf", drive])
    os.makedirs(os.path.join(drive, "zul", "system"))
    target = os.path.join(drive, "zul", "system", "hroute.sys")
    with open(route_file, "rb") as f, open(target, "wb") as out:
        out.write(f.read())
    argv = [tools.doscount, "--drive", drive, "--screen", os.path.join(work, "screen")]
    if redirected:
        argv += ["--stdout", os.path.join(work, "stdout")]
    if profile:
        argv += ["--profile", os.path.join(work, "profile")]
    done = subprocess.run(argv + [program], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("doscount %s: %s" % (os.path.basename(program), done.stderr.strip()))
    counts = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
    if counts.get("exit") != "0":
        raise RuntimeError("%s ended with exit code %s" % (program, counts.get("exit")))
    read = lambda name: open(os.path.join(work, name), "rb").read()
    prof = {}
    if profile:
        for line in read("profile").decode().splitlines():
            offset, count = line.split()
            prof[int(offset, 16)] = int(count)
    return Run(int(counts["instructions"]), prof, read("stdout") if redirected else b"",
               read("screen").decode("latin-1"), read(target))


def vorla_result(tools, route_file, work):
    """What vorla leaves: the route file and its redirected output."""
    drive = os.path.join(work, "vorla")
    subprocess.call(["rm", "-rf", drive])
    os.makedirs(os.path.join(drive, "zul", "system"))
    target = os.path.join(drive, "zul", "system", "hroute.sys")
    with open(route_file, "rb") as f, open(target, "wb") as out:
        out.write(f.read())
    with open(os.path.join(work, "vorla.out"), "wb") as out:
        subprocess.check_call([tools.vorla, "--drive", "C=" + drive], stdout=out,
                              stdin=subprocess.DEVNULL)
    return open(target, "rb").read(), open(os.path.join(work, "vorla.out"), "rb").read()


def expected_row(output):
    """Row 12 of the screen after a run whose redirected output is output:
    the label at column 36 and the last count."""
    items = output.replace(b"\r\n", b"").split(b"DUPES:")
    return " " * 35 + "DUPES:" + items[-1].decode("latin-1").rstrip()


# Frames that say nothing of the part: the word-at-a-time helpers every
# scanning loop inlines.
PASS_THROUGH = ("runtime/byte_scan.h",)


def inline_frames(tools, offsets):
    """For each offset, its inlined frames, innermost first, as (file,
    function); a frame the compiler made (file <artificial>) takes the file
    its function has elsewhere."""
    frames = {}
    if not offsets:
        return frames
    done = subprocess.run(["addr2line", "-e", tools.symbols, "-a", "-f", "-i", "-C"],
                          input="".join("0x%x\n" % o for o in offsets),
                          capture_output=True, text=True, check=True)
    lines = done.stdout.splitlines()
    current, i = None, 0
    while i < len(lines):
        if lines[i].startswith("0x"):
            current = int(lines[i], 16)
            frames[current] = []
            i += 1
            continue
        if i + 1 < len(lines):
            frames[current].append((lines[i + 1].split(":")[0], lines[i]))
        i += 2
    known = lambda file: file.startswith("/") and not file.endswith(("<artificial>", "??"))
    home = {}
    for stack in frames.values():
        for file, function in stack:
            if known(file):
                home.setdefault(function, file)
    return {offset: [(file if known(file) else home.get(fn, file), fn) for file, fn in stack]
            for offset, stack in frames.items()}


def part_of(stack):
    for file, function in stack:
        if file.endswith(PASS_THROUGH):
            continue
        for part, test in PARTS:
            if test(file, function):
                return part
        return OTHER
    return OTHER


def attribute(tools, profiles):
    """Instructions per part for each profile ({offset: count})."""
    offsets = sorted(set().union(*[p.keys() for p in profiles]))
    frames = inline_frames(tools, offsets)
    parts_of = {offset: part_of(frames.get(offset, [])) for offset in offsets}
    tables = []
    for profile in profiles:
        parts = {}
        for offset, count in profile.items():
            parts[parts_of[offset]] = parts.get(parts_of[offset], 0) + count
        tables.append(parts)
    return tables


def make_route(tools, data_dir, size, dupes, seed=1):
    path = os.path.join(data_dir, "dos-route-%d-%d-s%d.txt" % (size, dupes, seed))
    if not os.path.exists(path) or os.path.getmtime(path) < os.path.getmtime(tools.make_route):
        subprocess.check_call([tools.make_route, "--size", str(size), "--dupes", str(dupes),
                               "--lines", "short", "--seed", str(seed), path],
                              stdout=subprocess.DEVNULL)
    return path


def dos_section(build, data_dir, goals, smoke=False, may_build=False):
    """Prints the DOS instruction table and adds its goal lines; answers the
    failures (a run that failed, a result unlike vorla's)."""
    tools = DosTools(build)
    if may_build:
        # Where libx86emu or the 16-bit compiler is missing the targets do not
        # exist; the section then says what is missing.
        subprocess.call(["cmake", "--build", build, "--target", "doscount", "vorla_exe",
                         "vorla_dos_bench"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("\n== DOS: instructions executed by the program's own code (doscount on "
          "libx86emu; the DOS and BIOS services, answered by the host, not counted)")
    why = tools.missing()
    if why:
        print("DOS instruction table skipped: %s" % why)
        return []
    if open(tools.exe, "rb").read() != open(tools.symbols_exe, "rb").read():
        print("(VORLA_G.EXE differs from VORLA.EXE: the parts below may be misnamed; rebuild)")
    failures = []
    sizes = [("10 KB", 10 << 10)] if smoke else SIZES
    work = tempfile.mkdtemp(prefix="vorla-dos-bench-")
    empty = os.path.join(work, "empty.txt")
    open(empty, "wb").close()
    print("%-18s %-10s %12s %12s %7s %10s %10s" % (
        "route file", "output", "VORLA.EXE", "DIRECT.COM", "ratio", "VORLA/B", "direct/B"))
    profiles, profile_names, results = [], [], {}
    try:
        cases = [("empty", 0, 0, empty)] + [
            (name, size, dupes, make_route(tools, data_dir, size, dupes))
            for name, size in sizes for dupes in DUPES]
        for name, size, dupes, route in cases:
            expected_route, expected_output = vorla_result(tools, route, work)
            for output in OUTPUTS:
                redirected = output == "redirected"
                label = name if size == 0 else "%s, %d%%" % (name, dupes)
                want_profile = size == sizes[-1][1]
                try:
                    vorla = run_counted(tools, tools.exe, route, redirected, work, want_profile)
                    direct = run_counted(tools, tools.direct, route, redirected, work)
                except RuntimeError as failure:
                    failures.append("DOS %s %s: %s" % (label, output, failure))
                    print("%-18s %-10s FAILED: %s" % (label, output, failure))
                    continue
                problems = []
                if vorla.route != expected_route:
                    problems.append("VORLA.EXE's route file differs from vorla's")
                if direct.route != expected_route:
                    problems.append("DIRECT.COM's route file differs from vorla's")
                if redirected and vorla.output != expected_output:
                    problems.append("VORLA.EXE's standard output differs from vorla's")
                if redirected and direct.output != expected_output:
                    problems.append("DIRECT.COM's standard output differs from vorla's")
                row = expected_row(expected_output)
                screen_rows = vorla.screen.split("\n")
                if not redirected and (screen_rows[11] != row or
                                       direct.screen.split("\n")[11] != row):
                    problems.append("row 12 is not '%s'" % row.strip())
                if problems:
                    failures.extend("DOS %s %s: %s" % (label, output, p) for p in problems)
                per_byte = lambda n: "%10.2f" % (n / size) if size else "%10s" % "-"
                print("%-18s %-10s %12d %12d %7.2f %s %s%s" % (
                    label, output, vorla.instructions, direct.instructions,
                    vorla.instructions / direct.instructions, per_byte(vorla.instructions),
                    per_byte(direct.instructions),
                    "  DIFFERS: " + "; ".join(problems) if problems else ""))
                results[(size, dupes, output)] = (vorla.instructions, direct.instructions)
                if want_profile:
                    profiles.append(vorla.profile)
                    profile_names.append("%d%% %s" % (dupes, output))
    finally:
        subprocess.call(["rm", "-rf", work])

    if profiles:
        tables = attribute(tools, profiles)
        names = [p for p, _ in PARTS] + [OTHER]
        print("\nVORLA.EXE at %s, instructions per part (innermost inlined source):" %
              sizes[-1][0])
        print("%-38s" % "part" + "".join("%15s" % n for n in profile_names))
        for part in names:
            if any(t.get(part) for t in tables):
                print("%-38s" % part + "".join("%15d" % t.get(part, 0) for t in tables))
        print("%-38s" % "total" + "".join("%15d" % sum(t.values()) for t in tables))

    if not smoke:
        for dupes in DUPES:
            for output in OUTPUTS:
                text = "DOS 1 MB, %d%%, %s: VORLA.EXE / DIRECT.COM" % (dupes, output)
                if (1 << 20, dupes, output) in results:
                    vorla, direct = results[(1 << 20, dupes, output)]
                    goals.check(text, vorla / direct, RATIO_GOALS[output])
                else:
                    goals.failed(text, "(a run failed)")
        text = "DOS empty route file: VORLA.EXE instructions"
        if (0, 0, "screen") in results:
            goals.check(text, results[(0, 0, "screen")][0] / 1000, EMPTY_GOAL / 1000, "K")
        else:
            goals.failed(text, "(the run failed)")
    return failures
