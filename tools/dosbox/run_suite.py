#!/usr/bin/env python3
"""The DOSBox acceptance suite: VORLA.EXE on DOSBox against the host program.

Each case runs twice on each target, with standard output on the screen and
redirected to a file. The two targets must agree byte for byte on the drive's
files and the redirected output, cell for cell on the screen, and on the exit
code; each case also states what both must show.

  run_suite.py --dosbox dosbox --vorla build/src/vorla \\
      --exe VORLA.EXE --scrdump SCRDUMP.COM --setmode SETMODE.COM --work DIR [CASE...]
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
import os
import pathlib
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import cases  # noqa: E402
import harness  # noqa: E402

SKIPPED = 77
ADDRESS = re.compile(rb"at address [0-9A-F]{4}:[0-9A-F]{4}")


def mask_address(data):
    # The place of the failing step in the code differs between the targets.
    return ADDRESS.sub(b"at address ????:????", data)


def setup_for(case, mode):
    return harness.Setup(files=case.files, redirect=mode == "file", stdin_nul=case.stdin_nul,
                         machine=case.machine, host_machine=case.host_machine,
                         setmode=case.setmode, host_options=case.host_options,
                         dos_version=case.dos_version,
                         floppy_free_clusters=case.floppy_free_clusters)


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


def run_one(args, case, mode):
    folder = pathlib.Path(args.work) / case.name / mode
    setup = setup_for(case, mode)
    programs = {"VORLA.EXE": args.exe, "SCRDUMP.COM": args.scrdump, "SETMODE.COM": args.setmode}
    dos = harness.run_dosbox(args.dosbox, programs, setup, folder / "dosbox")
    reason = skip_reason(case, dos)
    if reason:
        return "skip", [reason]
    host = harness.run_host(args.vorla, setup, folder / "host")
    problems = check(case, mode, dos, host)
    return ("fail" if problems else "pass"), problems


def self_test(args):
    setup = harness.Setup(files={}, redirect=True)
    programs = {"VORLA.EXE": args.self_test, "SCRDUMP.COM": args.scrdump,
                "SETMODE.COM": args.setmode}
    name = pathlib.Path(args.self_test).stem.lower()
    outcome = harness.run_dosbox(args.dosbox, programs, setup,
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
    for option in ("vorla", "exe", "scrdump", "setmode"):
        if not getattr(args, option):
            parser.error(f"--{option} is needed")
    unknown = [name for name in args.case if name not in cases.CASES_BY_NAME]
    if unknown:
        parser.error(f"unknown case {', '.join(unknown)}")
    selected = [cases.CASES_BY_NAME[n] for n in args.case] if args.case else cases.CASES

    runs = [(case, mode) for case in selected for mode in case.modes]
    counts = {"pass": 0, "fail": 0, "skip": 0}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(run_one, args, case, mode): (case, mode) for case, mode in runs}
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
