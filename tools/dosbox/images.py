"""FAT disk images for the suite, made, read and checked with the host's FAT
tools: dosfstools' mkfs.fat and fsck.fat, mtools' mmd and mcopy.

A floppy is a bare volume of one of the sizes DOSBox knows by the image's
length. A hard disk is a disk of whole cylinders (63 sectors a track, 16
heads) with a master boot record and one FAT partition from sector 63 on:
DOSBox mounts a hard-disk image only by its geometry and its partition
table.
"""

import dataclasses
import os
import pathlib
import shutil
import struct
import subprocess
import tempfile

SECTOR_BYTES = 512
TRACK_SECTORS = 63
HEADS = 16
PARTITION_TYPES = {12: 0x01, 16: 0x06, 32: 0x0C}
TOOLS = ("mkfs.fat", "fsck.fat", "mmd", "mcopy")
# mtools checks no geometry and reads no configuration of the host.
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null", LC_ALL="C")


def tool_path(name):
    """The tool's path: mkfs.fat and fsck.fat are in /usr/sbin, often not on PATH."""
    search = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])
    return shutil.which(name, path=search)


def tools_present():
    return all(tool_path(name) for name in TOOLS)


def _run(name, *args):
    """Runs a FAT tool; answers its exit code and what it wrote."""
    done = subprocess.run([tool_path(name), *map(str, args)], stdin=subprocess.DEVNULL,
                          capture_output=True, env=ENV)
    return done.returncode, (done.stdout + done.stderr).decode(errors="replace")


def _must(name, *args):
    code, text = _run(name, *args)
    if code != 0:
        raise RuntimeError(f"{name} {' '.join(map(str, args))} failed with {code}: {text}")
    return text


@dataclasses.dataclass(frozen=True)
class DiskImage:
    kind: str  # "floppy" or "hdd"
    fat_bits: int
    kilobytes: int = 1440  # a floppy's size
    cylinders: int = 0  # a hard disk's size

    @property
    def offset(self):
        """Where the volume starts in the image, in bytes."""
        return TRACK_SECTORS * SECTOR_BYTES if self.kind == "hdd" else 0

    def _mtools(self, path):
        return f"{path}@@{self.offset}" if self.offset else str(path)

    def mount(self, letter, path):
        """DOSBox's command that mounts the image as the drive."""
        if self.kind == "floppy":
            return f'imgmount {letter} "{path}" -t floppy -fs fat'
        size = f"{SECTOR_BYTES},{TRACK_SECTORS},{HEADS},{self.cylinders}"
        return f'imgmount {letter} "{path}" -t hdd -fs fat -size {size}'

    def make(self, path, files):
        """The image with the files (relative path -> bytes; a path ending in
        / is a directory) on its volume."""
        path = pathlib.Path(path)
        path.unlink(missing_ok=True)
        if self.kind == "floppy":
            options = ["-f", "2", "-r", "224", "-s", "1", "-M", "0xF0"] \
                if self.kilobytes == 1440 else []
            _must("mkfs.fat", "-C", "-F", self.fat_bits, "--invariant", *options, path,
                  self.kilobytes)
        else:
            self._make_disk(path)
        made = set()
        with tempfile.TemporaryDirectory(prefix="vorla-image-") as scratch:
            for relative, content in sorted(files.items()):
                parts = [p for p in relative.split("/") if p]
                folders = parts if relative.endswith("/") else parts[:-1]
                for depth in range(1, len(folders) + 1):
                    folder = "/".join(folders[:depth])
                    if folder not in made:
                        _must("mmd", "-i", self._mtools(path), "::" + folder)
                        made.add(folder)
                if relative.endswith("/"):
                    continue
                source = pathlib.Path(scratch) / "source"
                source.write_bytes(content)
                _must("mcopy", "-o", "-i", self._mtools(path), source, "::" + relative)

    def _make_disk(self, path):
        total = self.cylinders * HEADS * TRACK_SECTORS
        start = TRACK_SECTORS
        volume = path.with_suffix(".volume")
        volume.unlink(missing_ok=True)
        try:
            _must("mkfs.fat", "-C", "-F", self.fat_bits, "--invariant", "-h", start, volume,
                  (total - start) * SECTOR_BYTES // 1024)
            body = volume.read_bytes()
        finally:
            volume.unlink(missing_ok=True)
        mbr = bytearray(SECTOR_BYTES)
        # One active partition; DOSBox reads only its start and size.
        mbr[446] = 0x80
        mbr[450] = PARTITION_TYPES[self.fat_bits]
        mbr[454:462] = struct.pack("<II", start, len(body) // SECTOR_BYTES)
        mbr[510:512] = b"\x55\xAA"
        disk = bytes(mbr) + bytes((start - 1) * SECTOR_BYTES) + body
        path.write_bytes(disk + bytes(total * SECTOR_BYTES - len(disk)))

    def read_tree(self, path):
        """The volume's files: upper-case relative path -> bytes, directories
        -> None, as the suite reads a directory drive."""
        with tempfile.TemporaryDirectory(prefix="vorla-image-") as scratch:
            code, text = _run("mcopy", "-s", "-n", "-i", self._mtools(path), "::*", scratch)
            root = pathlib.Path(scratch)
            if code != 0 and any(root.iterdir()):
                raise RuntimeError(f"mcopy could not read {path}: {text}")
            tree = {}
            for found in sorted(root.rglob("*")):
                key = str(found.relative_to(root)).upper()
                tree[key] = None if found.is_dir() else found.read_bytes()
            return tree

    def check(self, path):
        """What fsck.fat -n finds wrong with the volume; empty when clean."""
        with tempfile.TemporaryDirectory(prefix="vorla-image-") as scratch:
            volume = path
            if self.offset:
                # fsck.fat checks a volume, not a partitioned disk.
                volume = pathlib.Path(scratch) / "volume"
                volume.write_bytes(pathlib.Path(path).read_bytes()[self.offset:])
            code, text = _run("fsck.fat", "-n", volume)
        if code == 0:
            return []
        return [f"fsck.fat -n exited with {code}: {text.strip()}"]
