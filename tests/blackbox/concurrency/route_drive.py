"""A drive with a route file for runs of the built vorla, and the states a
run may leave it in.

Every way a run can end leaves the drive in one of two states: the route
file intact (its original bytes, a partial new file beside it allowed) or
the route file replaced (the expected bytes, no new file). A third state,
the route file absent with the complete result in hroute.new, is what a
stop between the program's delete and its rename would leave were the
delete carried out at once; the drive renames the new file over the route
file instead, so it names a failure.
"""

import fcntl
import os
import random
import shutil
import subprocess

INTACT = "intact"
REPLACED = "replaced"
RECOVERABLE = "absent, complete hroute.new"

# The exit status of a run refused because its drive is in use.
IN_USE = 125


def make_route_text(size_bytes, seed):
    """CR LF lines of letters and blanks, about size_bytes long, with runs of
    equal lines and empty lines (a leading one included) to drop."""
    chooser = random.Random(seed)
    lines = [b""]
    total = 0
    while total < size_bytes:
        line = bytes(chooser.choice(b"abcdefgh ") for _ in range(chooser.randint(0, 60)))
        for _ in range(chooser.choice((1, 1, 1, 2, 3))):
            lines.append(line)
            total += len(line) + 2
    return b"".join(line + b"\r\n" for line in lines)


def deduplicate(text):
    """What a run makes of make_route_text's text: each run of equal lines
    kept once, starting from an empty last kept line."""
    kept = []
    last = b""
    for line in text.split(b"\r\n")[:-1]:
        if line != last:
            kept.append(line)
            last = line
    return b"".join(line + b"\r\n" for line in kept)


class RouteDrive:
    """A host directory mapped as drive C: with \\zul\\system\\hroute.sys."""

    def __init__(self, root, original, mode=None):
        """mode: the route file's permission bits, when not the umask's."""
        self.root = root
        self.mode = mode
        self.system = os.path.join(root, "zul", "system")
        self.route = os.path.join(self.system, "hroute.sys")
        self.new = os.path.join(self.system, "hroute.new")
        self.original = original
        self.expected = deduplicate(original)
        assert self.expected != original, "the fixture must have lines to drop"
        os.makedirs(self.system, exist_ok=True)
        self.restore()

    def restore(self):
        """Puts the original route file back and removes everything else."""
        shutil.rmtree(self.system)
        os.makedirs(self.system)
        with open(self.route, "wb") as route:
            route.write(self.original)
        if self.mode is not None:
            os.chmod(self.route, self.mode)

    def args(self, *extra):
        return ["--drive", "C=" + self.root, *extra]

    def read(self, path):
        try:
            with open(path, "rb") as file:
                return file.read()
        except FileNotFoundError:
            return None

    def state(self):
        """One of INTACT, REPLACED, RECOVERABLE, or a description of a lost
        or damaged route file."""
        route = self.read(self.route)
        new = self.read(self.new)
        others = sorted(set(os.listdir(self.system)) - {"hroute.sys", "hroute.new"})
        if others:
            return "unexpected files %s" % others
        if route == self.original:
            return INTACT
        if route == self.expected and new is None:
            return REPLACED
        if route is None and new == self.expected:
            return RECOVERABLE
        return "route file %s, new file %s" % (describe(route, self), describe(new, self))

    def snapshot(self):
        """Every entry of the drive with what would show a write, a create,
        a delete or a rename."""
        entries = {}
        for directory, names, files in os.walk(self.root):
            for name in [""] + names + files:
                path = os.path.join(directory, name)
                status = os.lstat(path)
                entries[path] = (status.st_ino, status.st_size, status.st_mtime_ns,
                                 status.st_ctime_ns, self.read(path) if name in files else None)
        return entries

    def lock_is_free(self):
        """Whether the drive's lock can be taken now, as another run would."""
        descriptor = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False
        finally:
            os.close(descriptor)


def describe(content, drive):
    if content is None:
        return "absent"
    if content == drive.original:
        return "original"
    if content == drive.expected:
        return "expected"
    nuls = content.count(b"\0")
    return "%d bytes (%d NUL) matching neither" % (len(content), nuls)


def report(failures, success):
    """Prints the first ten failures and answers the exit status 1, or prints
    success and answers 0."""
    if failures:
        print("FAILED %d checks%s:" % (len(failures), ", the first 10" if len(failures) > 10 else ""))
        for failure in failures[:10]:
            print("  " + failure)
        return 1
    print(success)
    return 0


def skip(reason):
    print(reason + ": skipped")
    raise SystemExit(77)


def run(vorla, args, **options):
    return subprocess.run([vorla, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, **options)
