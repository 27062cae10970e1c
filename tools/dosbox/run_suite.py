#!/usr/bin/env python3
"""The DOSBox acceptance suite: VORLA.EXE on DOSBox against the host program.

Each case runs twice on each target, with standard output on the screen and
redirected to a file. The two targets must agree byte for byte on the drive's
files and the redirected output, cell for cell on the screen, and on the exit
code; each case also states what both must show. A case on a disk image
runs both targets on copies of one image made with the host's FAT tools,
reads their files back with mtools and has fsck.fat check both volumes.

  run_suite.py --dosbox dosbox --vorla build/src/vorla \\
      --exe VORLA.EXE --scrdump SCRDUMP.COM --setmode SETMODE.COM --block BLOCK.COM \\
      --work DIR [CASE...]
  run_suite.py --list
  run_suite.py --dosbox dosbox --scrdump SCRDUMP.COM --setmode SETMODE.COM \\
      --work DIR --self-test TEST.EXE

--self-test runs a test program of the DOS backend in DOSBox instead: it
passes when the program exits with 0; what it wrote is shown.

Exit code 0 when every case passed, 1 when one failed, 77 when every case
selected was skipped.
"""

import argparse
import concurrent.futures
import dataclasses
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import cases  # noqa: E402
import harness  # noqa: E402
import images  # noqa: E402

SKIPPED = 77
ADDRESS = re.compile(rb"at address [0-9A-F]{4}:[0-9A-F]{4}")


def mask_address(data):
    # The place of the failing step in the code differs between the targets.
    return ADDRESS.sub(b"at address ????:????", data)


PSP_PARAGRAPHS = 16
KB_PARAGRAPHS = 64


class Memory:
    """The memory side of the cases: the block DOSBox gives a program after
    LOADFIX, measured once per size, and the longest lines vorla takes with
    a given memory, found once per shape."""

    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.blocks = {}
        self.longest = {}
        # The block holds the PSP and the code below the data segment, whose
        # paragraph the header gives as SS.
        with open(args.exe, "rb") as exe:
            header = struct.unpack_from("<14H", exe.read(28))
        self.below = PSP_PARAGRAPHS + header[7]
        # The block DOSBox needs to load the program at all: it counts the
        # load module in whole 512-byte pages, then the header's minimum and
        # the PSP.
        pages, header_paragraphs, min_extra = header[2], header[4], header[5]
        self.load_need = (pages * 512 + 15) // 16 - header_paragraphs + min_extra + PSP_PARAGRAPHS

    def block(self, loadfix_kb, hold=None):
        """The paragraphs of the block a program gets after LOADFIX -kb and
        BLOCK.COM resident with hold paragraphs."""
        key = (loadfix_kb, hold)
        with self.lock:
            if key not in self.blocks:
                setup = harness.Setup(files={}, redirect=False, loadfix_kb=loadfix_kb,
                                      hold_paragraphs=hold, measure_memory=True,
                                      run_program=False)
                # Each run of the suite measures in a folder of its own: CTest
                # runs one suite per case, side by side.
                folder = (pathlib.Path(self.args.work) / f"memory_{os.getpid()}" /
                          f"loadfix_{loadfix_kb}_{hold}")
                outcome = harness.run_dosbox(self.args.dosbox, programs(self.args), setup, folder)
                if outcome.problems or outcome.free_paragraphs is None:
                    raise RuntimeError(f"measuring memory: {outcome.problems}")
                self.blocks[key] = outcome.free_paragraphs
            return self.blocks[key]

    def for_data_segment(self, data_bytes):
        """LOADFIX's size and BLOCK.COM's resident paragraphs that leave the
        data segment data_bytes (or what DOSBox needs to load the program, if
        more), and the block the program then gets. LOADFIX takes whole KB
        and a little more for DOS's records; the resident BLOCK.COM takes the
        paragraphs left over, and a little more for its own records, which
        one measurement tells."""
        wanted = max(self.below + (data_bytes + 15) // 16, self.load_need)
        least_hold = 0x20
        # Room above wanted for the resident BLOCK.COM's least block.
        room = wanted + least_hold + KB_PARAGRAPHS
        kb = max(0, (self.block(None) - 1 - room) // KB_PARAGRAPHS)
        while kb > 0 and self.block(kb) < room:
            kb -= 1
        base = self.block(kb)
        overhead = base - self.block(kb, least_hold) - least_hold
        hold = base - overhead - wanted
        if hold < least_hold:
            return kb, None, base
        return kb, hold, self.block(kb, hold)

    def longest_line(self, shape, host_options):
        """The longest line of the shape that vorla takes with the options."""
        key = (shape, tuple(host_options))
        with self.lock:
            if key not in self.longest:
                taken, refused = 1, cases.TEXT_MAX_BYTES + 1
                if not _vorla_takes(self.args.vorla, shape, taken, host_options):
                    raise RuntimeError(f"vorla refuses a {shape} of 1-byte lines")
                while refused - taken > 1:
                    middle = (taken + refused) // 2
                    if _vorla_takes(self.args.vorla, shape, middle, host_options):
                        taken = middle
                    else:
                        refused = middle
                self.longest[key] = taken
            return self.longest[key]


def _vorla_takes(vorla, shape, length, host_options):
    with tempfile.TemporaryDirectory(prefix="vorla-longest-") as drive:
        route = pathlib.Path(drive) / cases.ROUTE
        route.parent.mkdir(parents=True)
        route.write_bytes(cases.long_line_route(shape, length))
        completed = subprocess.run([vorla, "--drive", f"C={drive}", *host_options],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=harness.HOST_TIMEOUT_S)
        return completed.returncode == 0


@dataclasses.dataclass
class MemorySetup:
    loadfix_kb: int = None  # LOADFIX's size before the program runs
    hold: int = None  # then BLOCK.COM's resident paragraphs
    block: int = None  # the paragraphs VORLA.EXE must be given then


def resolve(case, memory):
    """The case as it runs: the memory both programs get and the route file
    of its long lines. Answers the case and how DOSBox's memory is set up."""
    setup = MemorySetup()
    if case.data_segment_bytes is not None:
        setup.loadfix_kb, setup.hold, setup.block = memory.for_data_segment(
            case.data_segment_bytes)
        data_bytes = (setup.block - memory.below) * 16
        case = dataclasses.replace(case, host_options=case.host_options + (
            "--memory", f"{data_bytes}B"))
    if case.long_lines is not None:
        shape, over = case.long_lines.shape, case.long_lines.over
        length = memory.longest_line(shape, case.host_options) + over
        result = cases.long_line_result(shape, length) if case.exit_code == 0 else None
        case = dataclasses.replace(case, files={cases.ROUTE: cases.long_line_route(shape, length)},
                                   route_after=result)
    return case, setup


def setup_for(case, mode, memory_setup):
    return harness.Setup(files=case.files, redirect=mode == "file", stdin_nul=case.stdin_nul,
                         machine=case.machine, host_machine=case.host_machine,
                         setmode=case.setmode, host_options=case.host_options,
                         dos_version=case.dos_version,
                         floppy_free_clusters=case.floppy_free_clusters,
                         loadfix_kb=memory_setup.loadfix_kb,
                         hold_paragraphs=memory_setup.hold,
                         measure_memory=memory_setup.block is not None, image=case.image)


def compare_screens(dos, host, output, case, mode):
    problems = []
    if (dos.rows, dos.columns) != (host.rows, host.columns):
        return [f"screen is {dos.rows}x{dos.columns} on DOS, {host.rows}x{host.columns} on the host"]
    for row in range(dos.rows):
        ours, theirs = mask_address(dos.characters[row]), mask_address(host.characters[row])
        if ours != theirs:
            problems.append(f"screen row {row + 1} differs:\n    DOS:  {ours!r}\n    host: {theirs!r}")
    odd = {a for row in dos.attributes for a in row} - {0x07}
    if odd:
        problems.append(f"cells with attributes {sorted(odd)} beside 07h")
    start, end = dos.cursor_shape >> 8, dos.cursor_shape & 0xFF
    if start & 0x20 or start > end:
        problems.append(f"the cursor is left hidden (shape {dos.cursor_shape:04X}h)")
    expected = expected_cursor(dos, output, case, mode)
    if expected is not None and dos.cursor != expected:
        problems.append(f"cursor at {dos.cursor}, expected {expected} (0-based)")
    return problems


def expected_cursor(screen, output, case, mode):
    """Where the visible cursor stands after the run, 0-based."""
    if mode == "file":
        # Printing goes to the file; the cursor stays where the pass last
        # placed it, or where ClearScreen left it.
        return (11, 35) if b"DUPES:" in output else (0, 0)
    text = screen.text()
    if all(not line for line in text):
        return (0, 0)
    last = max(r for r, line in enumerate(text) if line)
    if text[last].endswith("DUPES: 0"):
        return (last, len(text[last]))
    if "DUPES:" in text[last] or (last > 0 and text[last - 1].endswith("DUPES:")):
        # Right after the count's trailing blank.
        return (last, len(text[last]) + 1)
    return case.cursor


def check(case, mode, dos, host):
    problems = [f"DOS: {p}" for p in dos.problems] + [f"host: {p}" for p in host.problems]
    if problems:
        return problems
    if dos.exit_code != host.exit_code:
        problems.append(f"exit code {dos.exit_code} on DOS, {host.exit_code} on the host")
    if dos.exit_code != case.exit_code:
        problems.append(f"exit code {dos.exit_code}, expected {case.exit_code}")
    if mode == "file":
        if mask_address(dos.output) != mask_address(host.output):
            problems.append(f"redirected output differs:\n    DOS:  {dos.output[:300]!r}\n"
                            f"    host: {host.output[:300]!r}")
        if case.output_has is not None and case.output_has not in dos.output:
            problems.append(f"redirected output {dos.output[:300]!r} lacks {case.output_has!r}")
    elif case.output_has is not None:
        shown = b"".join(dos.screen.characters)
        wanted = case.output_has.strip(b"\r\n")
        if wanted not in shown:
            problems.append(f"the screen does not show {wanted!r}")
    if dos.files != host.files:
        for path in sorted(set(dos.files) | set(host.files)):
            ours, theirs = dos.files.get(path, "missing"), host.files.get(path, "missing")
            if ours != theirs:
                problems.append(f"{path} differs:\n    DOS:  {_short(ours)}\n"
                                f"    host: {_short(theirs)}")
    route = dos.files.get(cases.ROUTE)
    if case.route_after is not None and route != case.route_after:
        problems.append(f"route file afterwards {_short(route)}, expected {_short(case.route_after)}")
    if case.route_unchanged and route != case.files.get(cases.ROUTE):
        problems.append(f"route file changed to {_short(route)}")
    if case.exit_code == 0 and cases.NEW in dos.files:
        problems.append("the new file is left behind")
    problems += compare_screens(dos.screen, host.screen, dos.output, case, mode)
    return problems


def _short(value):
    if not isinstance(value, bytes):
        return str(value)
    return repr(value) if len(value) <= 80 else f"{len(value)} bytes {value[:60]!r}..."


def skip_reason(case, dos):
    if case.floppy_free_clusters is not None and dos.exit_code == 0:
        return "DOSBox did not fill the floppy"
    return None


def programs(args):
    given = {"VORLA.EXE": args.exe, "SCRDUMP.COM": args.scrdump, "SETMODE.COM": args.setmode,
             "BLOCK.COM": args.block}
    return {name: path for name, path in given.items() if path}


def run_one(args, memory, case, mode):
    case, memory_setup = resolve(case, memory)
    block = memory_setup.block
    folder = pathlib.Path(args.work) / case.name / mode
    setup = setup_for(case, mode, memory_setup)
    if case.image is not None:
        if not images.tools_present():
            return "skip", [f"needs {', '.join(images.TOOLS)}"]
        # One image, copied for each target.
        folder.mkdir(parents=True, exist_ok=True)
        setup.image_file = folder / "made.img"
        case.image.make(setup.image_file, case.files)
    dos = harness.run_dosbox(args.dosbox, programs(args), setup, folder / "dosbox")
    reason = skip_reason(case, dos)
    if reason:
        return "skip", [reason]
    host = harness.run_host(args.vorla, setup, folder / "host")
    if setup.image_file is not None:
        setup.image_file.unlink()  # each target keeps its own copy
    problems = check(case, mode, dos, host)
    if block is not None and dos.free_paragraphs != block:
        problems.append(f"VORLA.EXE was given {dos.free_paragraphs} paragraphs, "
                        f"the measurement {block}")
    return ("fail" if problems else "pass"), problems


def self_test(args):
    setup = harness.Setup(files={}, redirect=True)
    name = pathlib.Path(args.self_test).stem.lower()
    args.exe = args.self_test
    outcome = harness.run_dosbox(args.dosbox, programs(args), setup,
                                 pathlib.Path(args.work) / f"self_test_{name}")
    sys.stdout.write((outcome.output or b"").decode("cp437"))
    for problem in outcome.problems:
        print(f"problem: {problem}")
    passed = not outcome.problems and outcome.exit_code == 0
    if not passed:
        print(f"exit code {outcome.exit_code}")
    print(f"{int(passed)} passed, {int(not passed)} failed")
    return 0 if passed else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--vorla")
    parser.add_argument("--exe")
    parser.add_argument("--scrdump")
    parser.add_argument("--setmode")
    parser.add_argument("--block")
    parser.add_argument("--work", default="dosbox-runs")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--list", action="store_true", help="print the case names and stop")
    parser.add_argument("--self-test", metavar="EXE", help="run a test program of the backend")
    parser.add_argument("case", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(case.name for case in cases.CASES))
        return 0
    if args.self_test:
        return self_test(args)
    for option in ("vorla", "exe", "scrdump", "setmode", "block"):
        if not getattr(args, option):
            parser.error(f"--{option} is needed")
    unknown = [name for name in args.case if name not in cases.CASES_BY_NAME]
    if unknown:
        parser.error(f"unknown case {', '.join(unknown)}")
    selected = [cases.CASES_BY_NAME[n] for n in args.case] if args.case else cases.CASES

    runs = [(case, mode) for case in selected for mode in case.modes]
    counts = {"pass": 0, "fail": 0, "skip": 0}
    memory = Memory(args)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(run_one, args, memory, case, mode): (case, mode)
                   for case, mode in runs}
        for future in concurrent.futures.as_completed(futures):
            case, mode = futures[future]
            try:
                verdict, problems = future.result()
            except Exception as error:  # a broken run is a failure, never a crash
                verdict, problems = "fail", [f"{type(error).__name__}: {error}"]
            counts[verdict] += 1
            print(f"{verdict.upper():4} {case.name} [{mode}]", flush=True)
            for problem in problems:
                print(f"     {problem}", flush=True)
    print(f"{counts['pass']} passed, {counts['fail']} failed, {counts['skip']} skipped")
    if counts["fail"]:
        return 1
    return SKIPPED if counts["skip"] and not counts["pass"] else 0


if __name__ == "__main__":
    sys.exit(main())
