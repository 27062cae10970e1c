"""Runs VORLA.EXE in DOSBox and the host program `vorla` on the same input.

Each run gets a folder of its own: the drive (C: for a directory or a disk
image made with the FAT tools, A: for the suite's own full floppy), the
tools drive D: (VORLA.EXE, SCRDUMP.COM, SETMODE.COM,
BLOCK.COM and the run's batch file), the results drive E: and DOSBox's own
home. DOSBox's exit code is always 0, so the batch file records the program's
exit code with IF ERRORLEVEL lines.
"""

import dataclasses
import os
import pathlib
import pty
import select
import shutil
import subprocess
import time

import fat12

DOSBOX_TIMEOUT_S = 60
HOST_TIMEOUT_S = 30


@dataclasses.dataclass
class Screen:
    """The text screen: characters and attributes by row, and the cursor."""

    rows: int
    columns: int
    characters: list  # one bytes object per row
    attributes: list = None  # one bytes object per row; None from the host
    cursor: tuple = None  # (row, column), 0-based; None from the host
    cursor_shape: int = None
    mode: int = None

    def text(self):
        return [row.decode("cp437").rstrip() for row in self.characters]


@dataclasses.dataclass
class Outcome:
    exit_code: int = None
    output: bytes = None  # redirected standard output; None when not redirected
    free_paragraphs: int = None  # BLOCK.COM's block just before the program ran
    files: dict = None  # upper-case relative path -> bytes (directories -> None)
    screen: Screen = None
    problems: list = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Setup:
    """One way to run the program; the same for both targets."""

    files: dict  # relative path on the drive -> bytes; a path ending in / is a directory
    redirect: bool  # standard output to a file
    stdin_nul: bool = False  # standard input from NUL (/dev/null)
    machine: str = "svga_s3"  # DOSBox machine=
    host_machine: str = "vga"
    setmode: str = "3"  # SETMODE.COM's items before the program runs
    host_options: tuple = ()  # what SETMODE's items make on the host (--rows, --video-mode)
    dos_version: tuple = None  # (major, minor) for `ver set`
    floppy_free_clusters: int = None  # drive A: as a 360 KB floppy image with this much room
    loadfix_kb: int = None  # DOSBox's LOADFIX takes this much conventional memory away first
    # then BLOCK.COM, resident with this many paragraphs, takes the rest
    hold_paragraphs: int = None
    measure_memory: bool = False  # BLOCK.COM records the memory a program is given
    run_program: bool = True  # False: only set up, measure and dump the screen
    # Drive C: as a FAT disk image (images.DiskImage) instead of a directory;
    # each target gets its own copy of image_file, which holds the files.
    image: object = None
    image_file: str = None


def write_tree(root, files):
    for relative, content in files.items():
        path = root / relative
        if relative.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)


def read_tree(root):
    tree = {}
    for path in sorted(root.rglob("*")):
        key = str(path.relative_to(root)).upper()
        tree[key] = None if path.is_dir() else path.read_bytes()
    return tree


def parse_dos_screen(data):
    if len(data) < 16 or data[:4] != b"VSCR":
        raise ValueError("SCREEN.DMP has no header")
    mode, columns, rows, _page, cursor_row, cursor_column = data[4:10]
    shape = int.from_bytes(data[10:12], "little")
    cells = data[16:]
    if len(cells) != rows * columns * 2:
        raise ValueError(f"SCREEN.DMP holds {len(cells)} bytes for {rows}x{columns} cells")
    characters = [bytes(cells[(r * columns) * 2:(r + 1) * columns * 2:2]) for r in range(rows)]
    attributes = [bytes(cells[(r * columns) * 2 + 1:(r + 1) * columns * 2:2]) for r in range(rows)]
    return Screen(rows, columns, characters, attributes, (cursor_row, cursor_column), shape, mode)


def parse_host_screen(data):
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    columns = len(lines[0]) if lines else 0
    return Screen(len(lines), columns, lines)


def exit_code_lines():
    # IF ERRORLEVEL n holds for every exit code of n or more: the last one
    # that holds names the code.
    lines = ["SET E=none"]
    lines += [f"IF ERRORLEVEL {n} SET E={n}" for n in range(256)]
    lines.append(r"ECHO %E%>E:\EXIT.TXT")
    return lines


DOSBOX_CONF = """\
[sdl]
fullscreen=false
output=surface
[dosbox]
machine={machine}
memsize=16
[render]
frameskip=0
[cpu]
core=normal
cputype=auto
cycles=fixed 200000
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
keyboardlayout=none
[autoexec]
{mount}
mount d "{tools}"
mount e "{results}"
{drive}:
call D:\\RUN.BAT
exit
"""


def run_dosbox(dosbox, programs, setup, folder):
    """Runs VORLA.EXE in DOSBox; programs maps VORLA.EXE etc. to their files."""
    outcome = Outcome()
    folder = pathlib.Path(folder)
    shutil.rmtree(folder, ignore_errors=True)
    drive_dir, tools, results, home = (folder / n for n in ("drive", "tools", "results", "home"))
    for d in (drive_dir, tools, results, home):
        d.mkdir(parents=True)
    for name, path in programs.items():
        shutil.copyfile(path, tools / name)

    if setup.floppy_free_clusters is not None:
        image = folder / "floppy.img"
        fat12.make_image(image, setup.files, setup.floppy_free_clusters)
        drive, mount = "a", f'imgmount a "{image}" -t floppy'
    elif setup.image is not None:
        image = folder / "disk.img"
        shutil.copyfile(setup.image_file, image)
        drive, mount = "c", setup.image.mount("c", image)
    else:
        write_tree(drive_dir, setup.files)
        drive, mount = "c", f'mount c "{drive_dir}"'

    batch = ["@ECHO OFF"]
    if setup.dos_version:
        batch.append(f"VER SET {setup.dos_version[0]} {setup.dos_version[1]}")
    # A mode set clears whatever DOSBox has shown so far.
    batch.append(f"D:\\SETMODE.COM {setup.setmode}")
    if setup.loadfix_kb:
        batch.append(f"LOADFIX -{setup.loadfix_kb}")
    if setup.hold_paragraphs:
        batch.append(f"D:\\BLOCK.COM {setup.hold_paragraphs:X}")
    if setup.measure_memory:
        # Started from the same place as the program, with a name as long,
        # so given the same block.
        batch.append("D:\\BLOCK.COM > E:\\BLOCK.TXT")
    if setup.run_program:
        command = "D:\\VORLA.EXE"
        if setup.stdin_nul:
            command += " < NUL"
        if setup.redirect:
            command += " > E:\\OUT.TXT"
        batch.append(command)
    batch += exit_code_lines()
    batch += ["E:", "D:\\SCRDUMP.COM"]
    (tools / "RUN.BAT").write_bytes(("\r\n".join(batch) + "\r\n").encode("ascii"))

    conf = folder / "dosbox.conf"
    conf.write_text(DOSBOX_CONF.format(machine=setup.machine, mount=mount, tools=tools,
                                       results=results, drive=drive))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(home))
    # DOSBox can hang beyond SIGTERM: timeout -k kills it for good.
    command = ["timeout", "-k", "5", str(DOSBOX_TIMEOUT_S), dosbox, "-conf", str(conf), "-exit",
               "-noconsole"]
    started = time.monotonic()
    with open(folder / "dosbox.log", "wb") as log:
        completed = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
    if completed.returncode in (124, 137):
        outcome.problems.append(f"DOSBox did not finish within {DOSBOX_TIMEOUT_S} s")
        return outcome
    if completed.returncode != 0:
        outcome.problems.append(f"DOSBox failed with {completed.returncode} "
                                f"after {time.monotonic() - started:.1f} s (see {folder}/dosbox.log)")
        return outcome

    exit_file = _find(results, "EXIT.TXT")
    if exit_file is None:
        outcome.problems.append("the batch file recorded no exit code")
    else:
        text = exit_file.read_text(errors="replace").strip()
        outcome.exit_code = int(text) if text.isdigit() else text
    if setup.measure_memory:
        free = _find(results, "BLOCK.TXT")
        text = free.read_text(errors="replace").strip() if free else ""
        try:
            outcome.free_paragraphs = int(text, 16)
        except ValueError:
            outcome.problems.append(f"BLOCK.COM recorded {text!r}")
    if setup.redirect:
        out = _find(results, "OUT.TXT")
        outcome.output = out.read_bytes() if out else b""
    dump = _find(results, "SCREEN.DMP")
    if dump is None:
        outcome.problems.append("SCRDUMP.COM wrote no SCREEN.DMP")
    else:
        outcome.screen = parse_dos_screen(dump.read_bytes())
    if setup.floppy_free_clusters is not None:
        outcome.files = fat12.read_tree(folder / "floppy.img")
    elif setup.image is not None:
        read_image(setup.image, folder / "disk.img", outcome)
    else:
        outcome.files = read_tree(drive_dir)
    return outcome


def read_image(image, path, outcome):
    """The image's files into the outcome, and what fsck.fat finds wrong
    with its volume into the problems."""
    outcome.files = image.read_tree(path)
    outcome.problems += image.check(path)


def _find(directory, name):
    for path in directory.iterdir():
        if path.name.upper() == name:
            return path
    return None


def run_host(vorla, setup, folder):
    """Runs the host program on an emulated PC set up like the DOSBox run."""
    outcome = Outcome()
    folder = pathlib.Path(folder)
    shutil.rmtree(folder, ignore_errors=True)
    drive_dir = folder / "drive"
    drive_dir.mkdir(parents=True)
    drive = drive_dir
    if setup.image is not None:
        drive = folder / "disk.img"
        shutil.copyfile(setup.image_file, drive)
    else:
        write_tree(drive_dir, setup.files)
    dump = folder / "screen.txt"
    letter = "A" if setup.floppy_free_clusters is not None else "C"
    # --quiet: no line on standard error when the program stops with an
    # error; DOS has no such line.
    command = [vorla, "--quiet", "--drive", f"{letter}={drive}", "--machine",
               setup.host_machine, "--screen-dump", str(dump), *setup.host_options]
    if setup.dos_version:
        command += ["--dos-version", f"{setup.dos_version[0]}.{setup.dos_version[1]:02d}"]
    if setup.floppy_free_clusters is not None:
        command += ["--free", str(setup.floppy_free_clusters * fat12.CLUSTER_BYTES)]

    if setup.redirect:
        stdin = subprocess.DEVNULL if setup.stdin_nul else None
        completed = _run_redirected(command, stdin)
        outcome.output = completed.stdout
    else:
        completed = _run_on_terminal(command, setup.stdin_nul)
    if completed is None:
        outcome.problems.append(f"the host program did not finish within {HOST_TIMEOUT_S} s")
        return outcome
    outcome.exit_code = completed.returncode
    if completed.stderr:
        outcome.problems.append(f"the host program wrote to stderr: {completed.stderr[:200]!r}")
    if dump.exists():
        outcome.screen = parse_host_screen(dump.read_bytes())
    else:
        outcome.problems.append("the host program wrote no screen dump")
    if setup.image is not None:
        read_image(setup.image, drive, outcome)
    else:
        outcome.files = read_tree(drive_dir)
    return outcome


def _run_redirected(command, stdin):
    if stdin is None:
        # Standard input as DOSBox has it: the console.
        master, slave = pty.openpty()
        try:
            return subprocess.run(command, stdin=slave, capture_output=True,
                                  timeout=HOST_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            return None
        finally:
            os.close(slave)
            os.close(master)
    try:
        return subprocess.run(command, stdin=stdin, capture_output=True, timeout=HOST_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return None


def _run_on_terminal(command, stdin_nul):
    """Standard output on a terminal, so that the program writes to the screen."""
    master, slave = pty.openpty()
    stdin = subprocess.DEVNULL if stdin_nul else slave
    process = subprocess.Popen(command, stdin=stdin, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    deadline = time.monotonic() + HOST_TIMEOUT_S
    try:
        # Drain the terminal view's drawing so that the program never blocks.
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                process.kill()
                process.wait()
                return None
            ready, _, _ = select.select([master], [], [], min(remaining, 0.5))
            if ready:
                try:
                    if not os.read(master, 65536):
                        break
                except OSError:  # the last holder of the terminal closed it
                    break
            elif process.poll() is not None:
                break
        stderr = process.stderr.read()
        process.wait(timeout=max(1, deadline - time.monotonic()))
    finally:
        os.close(master)
        process.stderr.close()
    return subprocess.CompletedProcess(command, process.returncode, None, stderr)
