/* An MZ executable with the code in a segment of its own and one data
   segment for everything else.

   The file is the 32-byte header, then the code from offset 0 of the load
   segment, then the data segment's initialised part. The data segment
   starts at the code's last paragraph: its first 16 bytes are the code's
   tail, which no data uses, so that no object lies at offset 0 (the null
   pointer) and no byte of the file is spent on it. The static data ends at
   vorlaStaticEnd; above it lie the string space and, at the top, the stack.

   There are no relocations: DOS sets SS to the data segment from the
   header, and the code finds the data segment from CS and
   vorlaDataParagraph. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

kHeaderBytes = 32;
kStackBytes = 2048;
/* Where the string space begins in the data segment. With the 2 KB stack at
   the top of a 64 KB segment this leaves the 61418 bytes of the largest
   string space, and the same string space as vorla's for any memory. */
kStaticBytes = 2070;
kSegmentBytes = 0x10000;

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                              /* "MZ" */
    SHORT(vorlaFileBytes % 512)                /* bytes in the last page, 0: all */
    SHORT((vorlaFileBytes + 511) / 512)        /* pages of 512 bytes */
    SHORT(0)                                   /* relocations */
    SHORT(kHeaderBytes / 16)                   /* header paragraphs */
    SHORT(vorlaMinExtraParagraphs)
    SHORT(vorlaMaxExtraParagraphs)
    SHORT(vorlaDataParagraph)                  /* SS, from the load segment */
    SHORT(vorlaStartStack)                     /* SP */
    SHORT(0)                                   /* checksum, not checked */
    SHORT(_start)                              /* IP */
    SHORT(0)                                   /* CS, from the load segment */
    SHORT(0x1C)                                /* the (empty) relocation table */
    SHORT(0)                                   /* overlay number */
    . = kHeaderBytes;
  }

  .text 0 : AT(kHeaderBytes) {
    KEEP(*(.startup))
    *(.text .text.*)
    . = ALIGN(16);
  }
  vorlaCodeBytes = SIZEOF(.text);
  vorlaDataParagraph = vorlaCodeBytes / 16 - 1;

  .data 16 : AT(kHeaderBytes + vorlaCodeBytes) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
  }
  vorlaFileBytes = kHeaderBytes + vorlaCodeBytes + SIZEOF(.data);

  .bss (NOLOAD) : {
    . = ALIGN(2);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  vorlaStaticDataEnd = __bss_end;
  vorlaStaticEnd = kStaticBytes;
  vorlaStartStack = vorlaStaticEnd + kStackBytes;

  /* The memory past the load module, from the load segment's view: at
     least the rest of the static data and the stack, at most the whole
     64 KB data segment. */
  vorlaLoadBytes = vorlaCodeBytes + SIZEOF(.data);
  vorlaMinExtraParagraphs =
      (vorlaDataParagraph * 16 + vorlaStartStack - vorlaLoadBytes + 15) / 16;
  vorlaMaxExtraParagraphs =
      (vorlaDataParagraph * 16 + kSegmentBytes - vorlaLoadBytes + 15) / 16;

  /DISCARD/ : {
    *(.comment)
    *(.note .note.*)
    *(.eh_frame .eh_frame_hdr)
    *(.gcc_except_table*)
  }
}

ASSERT(vorlaCodeBytes <= kSegmentBytes, "the code does not fit in one segment")
ASSERT(vorlaStaticDataEnd <= kStaticBytes, "the static data takes room of the string space")
