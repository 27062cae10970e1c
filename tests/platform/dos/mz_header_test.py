#!/usr/bin/env python3
"""Reads VORLA.EXE's MZ header back and checks it against the linked program.

  mz_header_test.py VORLA.EXE vorla_exe_image.elf

The ELF file is what the linker made before the image was cut from it: its
section headers say where the code and the data lie and how large they are,
its symbols where the program starts and where its static data ends. Each
header field must agree with them, so that DOS loads the code and the data
where the program expects them, with the data segment in SS and a stack in
memory DOS has given. Exit code 0 when every check holds, 1 otherwise.
"""

import struct
import sys

HEADER_BYTES = 32
STACK_BYTES = 2048
SEGMENT_BYTES = 0x10000
STRING_SPACE_BYTES = 61418


def elf_sections_and_symbols(data):
    """The sections by name (address, load address, size, contents) and the
    symbols by name (value), of a 32-bit little-endian ELF file."""
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise ValueError("not a 32-bit little-endian ELF file")
    e_phoff, e_shoff = struct.unpack_from("<II", data, 28)
    e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx = struct.unpack_from("<HHHHH", data, 42)
    raw = [struct.unpack_from("<IIIIIIIIII", data, e_shoff + i * e_shentsize) for i in range(e_shnum)]
    names_offset = raw[e_shstrndx][4]

    def name_at(table_offset, index):
        end = data.index(b"\0", table_offset + index)
        return data[table_offset + index:end].decode()

    # The load address of a section is its place in the segment that holds it.
    segments = [struct.unpack_from("<IIIIIIII", data, e_phoff + i * e_phentsize)
                for i in range(e_phnum)]

    def load_address(address, offset, size):
        for _type, p_offset, p_vaddr, p_paddr, p_filesz, _memsz, _flags, _align in segments:
            if p_filesz and p_offset <= offset and offset + size <= p_offset + p_filesz:
                return p_paddr + offset - p_offset
        return None

    sections, symbols = {}, {}
    for name_index, kind, _flags, address, offset, size, link, _info, _align, entsize in raw:
        name = name_at(names_offset, name_index)
        contents = data[offset:offset + size] if kind != 8 else b""  # 8: no bits
        sections[name] = (address, load_address(address, offset, size), size, contents)
        if kind == 2:  # the symbol table
            strings = raw[link][4]
            for at in range(offset, offset + size, entsize):
                st_name, st_value = struct.unpack_from("<II", data, at)
                if st_name:
                    symbols[name_at(strings, st_name)] = st_value
    return sections, symbols


def check(exe, sections, symbols):
    problems = []

    def expect(ok, what):
        if not ok:
            problems.append(what)

    fields = struct.unpack_from("<14H", exe, 0)
    (magic, last_page, pages, relocations, header_paragraphs, min_extra, max_extra, ss, sp,
     _checksum, ip, cs, relocation_table, overlay) = fields
    expect(magic == 0x5A4D, f"the file begins with {exe[:2]!r}, not MZ")
    file_bytes = pages * 512 - ((512 - last_page) if last_page else 0)
    expect(file_bytes == len(exe),
           f"the header's pages say {file_bytes} bytes; the file has {len(exe)}")
    expect(header_paragraphs * 16 == HEADER_BYTES,
           f"the header takes {header_paragraphs} paragraphs, not {HEADER_BYTES // 16}")
    expect(relocations == 0 and relocation_table == 0x1C and overlay == 0,
           f"relocations {relocations} at {relocation_table:#x}, overlay {overlay}")

    code_address, code_load, code_bytes, code = sections[".text"]
    data_address, data_load, data_bytes, data = sections[".data"]
    bss_address, _, bss_bytes, _ = sections[".bss"]
    load_module = exe[HEADER_BYTES:]

    # The code: offset 0 of the load segment, entered at _start.
    expect(code_address == 0, f"the code is linked at {code_address:#x}, not at offset 0")
    expect(load_module[:code_bytes] == code, "the code does not follow the header")
    expect(code_bytes % 16 == 0 and code_bytes <= SEGMENT_BYTES,
           f"the code takes {code_bytes} bytes: not whole paragraphs of one segment")
    expect((cs, ip) == (0, symbols["_start"]),
           f"CS:IP is {cs:04X}:{ip:04X}; _start is at 0000:{symbols['_start']:04X}")

    # The data segment: its initialised part follows the code in the file, at
    # the place the segment in SS gives it.
    expect(load_module[code_bytes:] == data, "the initialised data does not follow the code")
    expect(ss * 16 + data_address == code_bytes,
           f"SS {ss:04X}h puts the data at {ss * 16 + data_address:#x} of the load segment; "
           f"the file has it at {code_bytes:#x}")
    expect(ss == symbols["vorlaDataParagraph"],
           f"SS is {ss:04X}h; the code finds the data segment at {symbols['vorlaDataParagraph']:04X}h")
    expect(data_address > 0, "an object lies at offset 0 of the data segment (the null pointer)")
    expect(data_load == HEADER_BYTES + code_bytes,
           f"the data's load address {data_load:#x} is not past the code")

    # The static data, then the string space from vorlaStaticEnd, then the
    # stack at the top: with 64 KB the string space's full size.
    static_end = symbols["vorlaStaticEnd"]
    expect(bss_address >= data_address + data_bytes and bss_address + bss_bytes <= static_end,
           f"the zeroed data ({bss_address:#x}, {bss_bytes} bytes) runs past {static_end:#x}")
    expect(SEGMENT_BYTES - static_end - STACK_BYTES == STRING_SPACE_BYTES,
           f"the string space begins at {static_end}: {SEGMENT_BYTES - static_end - STACK_BYTES}"
           f" bytes with 64 KB, not {STRING_SPACE_BYTES}")
    expect(sp == static_end + STACK_BYTES and sp % 2 == 0,
           f"SP is {sp:04X}h, not the stack's {STACK_BYTES} bytes above {static_end:04X}h")

    # The memory DOS gives: at least up to the stack, at most the 64 KB data
    # segment, each rounded up to a paragraph and no more.
    load_bytes = len(load_module)
    least = ss * 16 + sp
    most = ss * 16 + SEGMENT_BYTES
    for name, extra, needed in (("minimum", min_extra, least), ("maximum", max_extra, most)):
        given = load_bytes + extra * 16
        expect(needed <= given < needed + 16,
               f"the {name} of {extra} paragraphs gives {given} bytes; {needed} are needed")
    return problems


def main():
    exe_path, elf_path = sys.argv[1:3]
    with open(exe_path, "rb") as f:
        exe = f.read()
    with open(elf_path, "rb") as f:
        sections, symbols = elf_sections_and_symbols(f.read())
    problems = check(exe, sections, symbols)
    for problem in problems:
        print(f"FAIL {problem}")
    if not problems:
        print(f"{exe_path}: {len(exe)} bytes, header agrees with the linked program")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
