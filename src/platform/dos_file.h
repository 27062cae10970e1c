// DOS file services (INT 21h). Paths are ASCIIZ strings as DOS takes them.
//
// Any of these calls may meet a disk or device fault (a critical error). DOS
// then calls the handler at vector 24h before it answers. A handler that
// answers ignore (AL = 0) lets the call complete as if the fault had not
// happened; the program's handler otherwise never returns into DOS.
#pragma once

#include <cstdint>

#include "platform/dos_process.h"
#include "platform/dos_types.h"

namespace platform::dos {

// Function 19h, get current drive: AL, 0 for A:.
uint8_t GetCurrentDrive();

// Function 1Ah, set disk transfer area to DS:DX. Find first and find next
// fill the area's 43 bytes; the found name is the zero-terminated 13-byte
// field at offset 1Eh, in upper case with a dot before a non-empty extension.
void SetDiskTransferArea(uint8_t* area);

// Function 3Ch, create or truncate file, with the attributes in CX. AX is
// the new handle, open for reading and writing.
DosAnswer Create(const char* path, uint16_t attributes);

// Function 3Dh, open file, with the access code in AL (0 read, 1 write,
// 2 both). AX is the handle. A read-only file refuses write access with 5.
DosAnswer Open(const char* path, uint8_t access);

// Function 3Eh, close handle.
DosAnswer Close(uint16_t handle);

// Function 3Fh, read from handle. AX is the number of bytes read, which may
// be fewer than asked; 0 means the end of the file.
DosAnswer Read(uint16_t handle, uint8_t* buffer, uint16_t count);

// Function 40h, write to handle. AX is the number of bytes written: fewer
// than asked with carry clear means the disk is full. A count of 0 cuts the
// file (or extends it) to the current file position.
DosAnswer Write(uint16_t handle, const uint8_t* data, uint16_t count);

// Function 40h once for each byte, in order, each with CX = 1 and its
// answer ignored: exactly the calls Write(handle, bytes + i, 1) would make
// for i = 0 to count - 1, for output that goes one byte per call.
void WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count);

// Function 42h, move file pointer by the offset in CX:DX, from the start (AL
// = 0), the current position (1) or the end (2). DX:AX is the new position.
struct SeekAnswer {
  bool carry = false;
  uint16_t ax = 0;
  uint16_t dx = 0;
};
SeekAnswer MoveFilePointer(uint16_t handle, uint8_t method, int32_t offset);

// Function 41h, delete file. A read-only file answers 5.
DosAnswer Delete(const char* path);

// Function 4Eh, find first matching file, with the search attribute in CX.
// Attribute 0 finds ordinary files only (read-only and archived ones
// included), never a hidden or system file, a directory or a volume label.
// Failure answers 2 (no match) or 3 (path not found), or 18 (no more files).
DosAnswer FindFirst(const char* path, uint16_t attributes);

// Function 4Fh, find next matching file, using the disk transfer area that
// find first filled. Carry set (18) when there are no more files.
DosAnswer FindNext();

// Function 56h, rename file: DS:DX the old name, ES:DI the new name.
// Answers 2, 3, 5 (access denied, or the new name exists) or 17 (not the
// same device).
DosAnswer Rename(const char* oldPath, const char* newPath);

// Function 59h with BX = 0, get extended error information (DOS 3 or later).
struct ExtendedError {
  uint16_t code = 0;       // AX
  uint8_t errorClass = 0;  // BH
  uint8_t action = 0;      // BL
  uint8_t locus = 0;       // CH
};
ExtendedError GetExtendedError();

// Function 0Dh, disk reset: DOS writes out its own buffers.
void ResetDisk();

// Function 0Eh, select disk DL (0 for A:). AL is the number of drives.
uint8_t SelectDisk(uint8_t drive);

// Function 47h, get current directory of drive DL (0 the default drive, 1
// A:) into the 64-byte buffer at DS:SI, without drive or leading backslash,
// zero-terminated. Carry set with 15 for an invalid drive.
DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer);

}  // namespace platform::dos
