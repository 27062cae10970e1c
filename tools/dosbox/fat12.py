"""A 360 KB FAT12 floppy image with a small tree, and reading its tree back.

The suite uses it for a disk that fills up: the clusters beyond the free room
asked for are marked bad, so DOS has exactly that much space left and no file
stands in for the filled part.
"""

import struct

SECTOR_BYTES = 512
SECTORS_PER_CLUSTER = 2
CLUSTER_BYTES = SECTOR_BYTES * SECTORS_PER_CLUSTER
TOTAL_SECTORS = 720
FAT_SECTORS = 2
FAT_COPIES = 2
ROOT_ENTRIES = 112
ROOT_SECTORS = ROOT_ENTRIES * 32 // SECTOR_BYTES
FIRST_DATA_SECTOR = 1 + FAT_COPIES * FAT_SECTORS + ROOT_SECTORS
CLUSTERS = (TOTAL_SECTORS - FIRST_DATA_SECTOR) // SECTORS_PER_CLUSTER
MEDIA = 0xFD
END_OF_CHAIN = 0xFFF
BAD_CLUSTER = 0xFF7
ARCHIVE, DIRECTORY, VOLUME = 0x20, 0x10, 0x08


def _short_name(name):
    base, _, extension = name.upper().partition(".")
    if not 1 <= len(base) <= 8 or len(extension) > 3:
        raise ValueError(f"{name} is not an 8.3 name")
    return base.ljust(8).encode("ascii") + extension.ljust(3).encode("ascii")


def _entry(name11, attributes, cluster, size):
    # 12:00 on 1 January 1995.
    return struct.pack("<11sB10sHHHI", name11, attributes, b"\0" * 10, 0x6000, 0x1E21,
                       cluster, size)


class _Image:
    def __init__(self):
        self.data = bytearray(TOTAL_SECTORS * SECTOR_BYTES)
        self.fat = [0] * (CLUSTERS + 2)
        self.fat[0], self.fat[1] = 0xF00 | MEDIA, END_OF_CHAIN
        self.next_free = 2

    def allocate(self, count):
        clusters = list(range(self.next_free, self.next_free + count))
        if clusters and clusters[-1] >= CLUSTERS + 2:
            raise ValueError("the files do not fit on the floppy")
        self.next_free += count
        for here, following in zip(clusters, clusters[1:] + [END_OF_CHAIN]):
            self.fat[here] = following
        return clusters

    def cluster_offset(self, cluster):
        return (FIRST_DATA_SECTOR + (cluster - 2) * SECTORS_PER_CLUSTER) * SECTOR_BYTES

    def write_clusters(self, clusters, content):
        for index, cluster in enumerate(clusters):
            piece = content[index * CLUSTER_BYTES:(index + 1) * CLUSTER_BYTES]
            offset = self.cluster_offset(cluster)
            self.data[offset:offset + len(piece)] = piece

    def store_directory(self, tree, parent_cluster, own_cluster):
        entries = []
        if own_cluster is not None:
            entries.append(_entry(b".          ", DIRECTORY, own_cluster, 0))
            entries.append(_entry(b"..         ", DIRECTORY, parent_cluster, 0))
        for name, content in sorted(tree.items()):
            if isinstance(content, dict):
                cluster = self.allocate(1)[0]
                self.store_directory(content, own_cluster or 0, cluster)
                entries.append(_entry(_short_name(name), DIRECTORY, cluster, 0))
            else:
                clusters = self.allocate(-(-len(content) // CLUSTER_BYTES))
                self.write_clusters(clusters, content)
                entries.append(_entry(_short_name(name), ARCHIVE, clusters[0] if clusters else 0,
                                      len(content)))
        table = b"".join(entries)
        if own_cluster is None:
            if len(entries) > ROOT_ENTRIES:
                raise ValueError("too many entries in the root directory")
            offset = (1 + FAT_COPIES * FAT_SECTORS) * SECTOR_BYTES
            self.data[offset:offset + len(table)] = table
        else:
            if len(table) > CLUSTER_BYTES:
                raise ValueError("a directory takes more than one cluster")
            self.write_clusters([own_cluster], table)

    def finish(self, free_clusters):
        free = [c for c in range(2, CLUSTERS + 2) if self.fat[c] == 0]
        if free_clusters > len(free):
            raise ValueError(f"only {len(free)} clusters are free")
        for cluster in free[free_clusters:]:
            self.fat[cluster] = BAD_CLUSTER
        packed = bytearray(FAT_SECTORS * SECTOR_BYTES)
        for n in range(0, len(self.fat), 2):
            low = self.fat[n]
            high = self.fat[n + 1] if n + 1 < len(self.fat) else 0
            packed[n * 3 // 2:n * 3 // 2 + 3] = struct.pack("<I", low | high << 12)[:3]
        for copy in range(FAT_COPIES):
            offset = (1 + copy * FAT_SECTORS) * SECTOR_BYTES
            self.data[offset:offset + len(packed)] = packed
        boot = struct.pack("<3s8sHBHBHHBHHHIIBBBI11s8s", b"\xEB\x3C\x90", b"VORLATST",
                           SECTOR_BYTES, SECTORS_PER_CLUSTER, 1, FAT_COPIES, ROOT_ENTRIES,
                           TOTAL_SECTORS, MEDIA, FAT_SECTORS, 9, 2, 0, 0, 0, 0, 0x29, 0x19950101,
                           b"NO NAME    ", b"FAT12   ")
        self.data[0:len(boot)] = boot
        self.data[510:512] = b"\x55\xAA"


def make_image(path, files, free_clusters):
    """files: relative path -> bytes (a path ending in / is a directory)."""
    tree = {}
    for relative, content in files.items():
        parts = [p for p in relative.split("/") if p]
        node = tree
        for part in parts[:-1]:
            node = node.setdefault(part, {})
        if relative.endswith("/"):
            node.setdefault(parts[-1], {})
        else:
            node[parts[-1]] = content
    image = _Image()
    image.store_directory(tree, 0, None)
    image.finish(free_clusters)
    with open(path, "wb") as f:
        f.write(image.data)


def read_tree(path):
    """The image's files: upper-case relative path -> bytes, directories -> None."""
    with open(path, "rb") as f:
        data = f.read()
    fat_bytes = data[SECTOR_BYTES:SECTOR_BYTES + FAT_SECTORS * SECTOR_BYTES]

    def next_cluster(cluster):
        value = int.from_bytes(fat_bytes[cluster * 3 // 2:cluster * 3 // 2 + 2], "little")
        return value >> 4 if cluster & 1 else value & 0xFFF

    def chain(cluster):
        seen = []
        while 2 <= cluster < 0xFF0 and cluster not in seen:
            seen.append(cluster)
            cluster = next_cluster(cluster)
        return seen

    def cluster_bytes(cluster):
        offset = (FIRST_DATA_SECTOR + (cluster - 2) * SECTORS_PER_CLUSTER) * SECTOR_BYTES
        return data[offset:offset + CLUSTER_BYTES]

    tree = {}

    def walk(table, prefix):
        for start in range(0, len(table), 32):
            entry = table[start:start + 32]
            if len(entry) < 32 or entry[0] == 0:
                return
            if entry[0] == 0xE5 or entry[11] & VOLUME or entry[0] == ord("."):
                continue
            name = entry[0:8].decode("ascii").rstrip()
            extension = entry[8:11].decode("ascii").rstrip()
            full = prefix + name + ("." + extension if extension else "")
            cluster, size = struct.unpack("<HI", entry[26:32])
            if entry[11] & DIRECTORY:
                tree[full] = None
                walk(b"".join(cluster_bytes(c) for c in chain(cluster)), full + "/")
            else:
                content = b"".join(cluster_bytes(c) for c in chain(cluster))
                tree[full] = content[:size]

    root_offset = (1 + FAT_COPIES * FAT_SECTORS) * SECTOR_BYTES
    walk(data[root_offset:root_offset + ROOT_SECTORS * SECTOR_BYTES], "")
    return dict(sorted(tree.items()))
