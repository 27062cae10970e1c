"""The DOSBox acceptance cases: what lies on the drive, how the PC is set up,
and what both targets must show beyond agreeing with each other."""

import dataclasses

from images import DiskImage

ROUTE = "ZUL/SYSTEM/HROUTE.SYS"
TEXT_MAX_BYTES = 32766  # the longest line the line reader delivers
NEW = "ZUL/SYSTEM/HROUTE.NEW"
SYSTEM_DIR = "ZUL/SYSTEM/"


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


@dataclasses.dataclass(frozen=True)
class LongLines:
    """A route file around the longest line vorla takes with the case's
    memory, which the suite finds by running vorla: "run", `short`, three
    equal long lines and `end`; "single", one long line among short ones.
    `over` bytes more on each long line."""

    shape: str
    over: int = 0


def long_line_route(shape, length):
    line = b"L" * length
    if shape == "run":
        return crlf(b"short", line, line, line, b"end")
    short = [b"short line %02d" % n for n in range(20)]
    return crlf(*short, line, *short)


def long_line_result(shape, length):
    if shape == "run":
        return crlf(b"short", b"L" * length, b"end")
    return long_line_route(shape, length)


@dataclasses.dataclass
class Case:
    name: str
    files: dict = None  # None: made from long_lines
    exit_code: int = 0
    route_after: bytes = None  # the route file afterwards; None: not checked
    route_unchanged: bool = False
    output_has: bytes = None  # redirected output (or the screen) must hold this
    machine: str = "svga_s3"
    host_machine: str = "vga"
    setmode: str = "3"
    host_options: tuple = ()
    dos_version: tuple = None
    floppy_free_clusters: int = None
    stdin_nul: bool = False
    cursor: tuple = None  # the cursor after the run on the screen, 0-based
    modes: tuple = ("screen", "file")
    long_lines: LongLines = None
    # DOSBox's LOADFIX takes memory away so that the program's data segment
    # gets about this many bytes (at least, and less than 1 KB more); vorla
    # gets the same with --memory. None: all the memory DOSBox has.
    data_segment_bytes: int = None
    # Drive C: as this FAT disk image, made with mkfs.fat and filled with
    # mtools; each target runs on its own copy.
    image: DiskImage = None


WORKED_EXAMPLE = crlf(b"", b"alpha", b"alpha", b"beta", b"", b"", b"alpha")
WORKED_RESULT = crlf(b"alpha", b"beta", b"", b"alpha")
ROAD = crlf(b"alpha", b"alpha", b"beta")
ROAD_RESULT = crlf(b"alpha", b"beta")


def _long_file():
    # Lines of every length around the 512-byte buffer, a line longer than
    # the buffer, runs of duplicates and 1500 duplicates in a row, so that
    # both buffers are filled and emptied many times.
    lines = []
    for n in range(1, 120):
        line = b"%03d:" % n + bytes(0x41 + (n + k) % 26 for k in range(n * 7 % 600))
        lines += [line] * (1 + n % 3)
    lines.append(b"L" * 3000)
    lines += [b"same"] * 1500
    lines.append(b"end")
    return crlf(*lines)


def _floppy_route():
    # A floppy with one free cluster: the pass's two write-outs of channel 2
    # fill it exactly, 76 more bytes wait in the buffer when the pass meets a
    # line too long for the string space (14), and the handler's closing of
    # channel 2 cannot write them out (61): the fatal report. (DOSBox loses
    # the data of a file that finds no first cluster at all, so the new file
    # gets its first cluster.)
    return crlf(*(b"kept line %02d " % n + b"k" * 34 for n in range(22))) + b"x" * 33000


def _big_route():
    # About 400 KB over some hundred clusters: chains that cross FAT
    # sectors, on the old file and the new one side by side.
    lines = []
    for n in range(6000):
        line = b"%05d route " % (n // 3) + bytes(0x61 + (n * 7 + k) % 26 for k in range(n % 90))
        lines += [line] * (1 + n % 2)
    return crlf(*lines)


def _kept(route):
    # The pass's result for a route file of CR LF lines and nothing else:
    # each line that differs from the line kept last, which starts empty.
    kept, last = [], b""
    for line in route.split(b"\r\n")[:-1]:
        if line != last:
            kept.append(line)
        last = line
    return crlf(*kept)


FLOPPY = DiskImage("floppy", 12, kilobytes=1440)
# 64 cylinders: 31.5 MB, FAT16 with 2 KB clusters.
HARD_DISK_FAT16 = DiskImage("hdd", 16, cylinders=64)

SCREEN_MACHINES = [
    # (name, DOSBox machine, host machine, SETMODE items, host options)
    ("hercules", "hercules", "hercules", "7", ()),
    ("cga", "cga", "cga", "3", ()),
    ("ega", "ega", "ega", "3", ()),
    ("vgaonly", "vgaonly", "vga", "3", ()),
    ("svga_s3", "svga_s3", "vga", "3", ()),
    ("cga_40_columns", "cga", "cga", "1", ("--video-mode", "1")),
    ("vga_40_columns", "svga_s3", "vga", "1", ("--video-mode", "1")),
    ("ega_43_rows", "ega", "ega", "3 F", ("--rows", "43")),
    ("vga_43_rows", "vgaonly", "vga", "L 3 F", ("--rows", "43")),
    ("vga_50_rows", "vgaonly", "vga", "3 F", ("--rows", "50")),
    ("svga_50_rows", "svga_s3", "vga", "3 F", ("--rows", "50")),
    ("cga_from_graphics", "cga", "cga", "6", ("--video-mode", "6")),
    ("vga_from_graphics", "vgaonly", "vga", "12", ("--video-mode", "12")),
]

CASES = [
    Case("road_of_one_run", {ROUTE: ROAD}, route_after=ROAD_RESULT, cursor=(11, 44)),
    Case("worked_example", {ROUTE: WORKED_EXAMPLE}, route_after=WORKED_RESULT, cursor=(11, 44)),
    Case("empty_file", {ROUTE: b""}, route_after=b""),
    Case("line_rules",
         {ROUTE: b"\r\n\r\nfirst\rCR alone\r\nlone\nLF\r\nN\0U\0L\r\nNUL\r\n"
                 b"Case\r\ncase\r\ntrail \r\ntrail\r\nend\x1aafter the end\r\n"},
         route_after=crlf(b"first", b"CR alone", b"lone\nLF", b"NUL", b"Case", b"case",
                          b"trail ", b"trail", b"end")),
    Case("last_line_without_terminator", {ROUTE: b"one\r\none\r\ntwo"},
         route_after=crlf(b"one", b"two")),
    Case("more_than_512_bytes", {ROUTE: _long_file()}),
    Case("missing_route_file", {SYSTEM_DIR: None}, exit_code=53, route_unchanged=True,
         cursor=(0, 0)),
    Case("missing_directory", {"ZUL/": None}, exit_code=76, cursor=(0, 0)),
    Case("stale_longer_new_file", {ROUTE: crlf(b"x", b"x", b"y"), NEW: b"S" * 5000},
         route_after=crlf(b"x", b"y")),
    Case("dos_2_05_internal_error", {ROUTE: ROAD}, exit_code=255, route_unchanged=True,
         dos_version=(2, 5), output_has=b"\r\nInternal error\r\n", cursor=(2, 0)),
    Case("disk_full_fatal_report", {ROUTE: _floppy_route()}, exit_code=61,
         route_unchanged=True, floppy_free_clusters=1, stdin_nul=True, cursor=(11, 43),
         output_has=b"\r\nError 61 occurred in line 0 of module VORLA    at address "),
    Case("dos_1_ends_at_once", {ROUTE: ROAD}, route_unchanged=True, dos_version=(1, 0),
         cursor=(0, 0)),
    # Where the string space decides: with all the memory both programs have
    # 61418 bytes, so the longest lines vorla takes VORLA.EXE takes too, and
    # one byte more stops both with 14. With little memory the same holds
    # for the string space the data segment leaves, and with less still the
    # new file finds no room for its channel (7).
    Case("long_run_at_limit", long_lines=LongLines("run")),
    Case("long_run_one_byte_over", long_lines=LongLines("run", over=1), exit_code=14,
         route_unchanged=True),
    Case("long_line_among_short_at_limit", long_lines=LongLines("single")),
    Case("long_line_among_short_one_byte_over", long_lines=LongLines("single", over=1),
         exit_code=14, route_unchanged=True),
    Case("little_memory_long_run_at_limit", long_lines=LongLines("run"),
         data_segment_bytes=24 * 1024),
    Case("little_memory_long_run_one_byte_over", long_lines=LongLines("run", over=1),
         data_segment_bytes=24 * 1024, exit_code=14, route_unchanged=True),
    Case("little_memory_no_room_for_a_file", {ROUTE: ROAD}, data_segment_bytes=4624,
         exit_code=7, route_unchanged=True, cursor=(0, 0)),
    # The same run on FAT volumes in disk images: both leave the same files
    # and volumes fsck.fat finds clean.
    # DOSBox 0.74's FAT driver cuts no file on a write of zero bytes, so a
    # stale new file longer than the result is left to the directory drive;
    # a shorter one is written over.
    Case("image_floppy_fat12",
         {ROUTE: _long_file(), NEW: b"S" * 5000, "ZUL/OTHER.TXT": b"kept\r\n"},
         route_after=_kept(_long_file()), image=FLOPPY),
    Case("image_floppy_missing_route_file", {SYSTEM_DIR: None}, exit_code=53,
         route_unchanged=True, cursor=(0, 0), image=FLOPPY),
    Case("image_hard_disk_fat16", {ROUTE: _big_route()}, route_after=_kept(_big_route()),
         image=HARD_DISK_FAT16),
] + [
    Case(f"screen_{name}", {ROUTE: WORKED_EXAMPLE}, route_after=WORKED_RESULT, machine=machine,
         host_machine=host_machine, setmode=setmode, host_options=options)
    for name, machine, host_machine, setmode, options in SCREEN_MACHINES
]

CASES_BY_NAME = {case.name: case for case in CASES}
