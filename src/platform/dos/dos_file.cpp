// DOS file services on the real INT 21h.
#include "platform/dos_file.h"

#include "platform/dos/service_calls.h"

namespace platform::dos {

using dos_backend::AnswerOf;
using dos_backend::CallDos;
using dos_backend::DosResult;
using dos_backend::OffsetOf;
using dos_backend::Registers;

uint8_t GetCurrentDrive() {
  return static_cast<uint8_t>(CallDos(0x1900).ax);
}

void SetDiskTransferArea(uint8_t* area) {
  CallDos(0x1A00, 0, 0, OffsetOf(area));
}

DosAnswer Create(const char* path, uint16_t attributes) {
  return AnswerOf(CallDos(0x3C00, 0, attributes, OffsetOf(path)));
}

DosAnswer Open(const char* path, uint8_t access) {
  return AnswerOf(CallDos(static_cast<uint16_t>(0x3D00 | access), 0, 0, OffsetOf(path)));
}

DosAnswer Close(uint16_t handle) {
  return AnswerOf(CallDos(0x3E00, handle));
}

DosAnswer Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return AnswerOf(CallDos(0x3F00, handle, count, OffsetOf(buffer)));
}

DosAnswer Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  return AnswerOf(CallDos(0x4000, handle, count, OffsetOf(data)));
}

void WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count) {
  VorlaWriteEachByte(handle, bytes, count);
}

SeekAnswer MoveFilePointer(uint16_t handle, uint8_t method, int32_t offset) {
  const auto distance = static_cast<uint32_t>(offset);
  const DosResult answer =
      CallDos(static_cast<uint16_t>(0x4200 | method), handle, static_cast<uint16_t>(distance >> 16),
              static_cast<uint16_t>(distance));
  return SeekAnswer{answer.carry != 0, answer.ax, answer.dx};
}

DosAnswer Delete(const char* path) {
  return AnswerOf(CallDos(0x4100, 0, 0, OffsetOf(path)));
}

DosAnswer FindFirst(const char* path, uint16_t attributes) {
  return AnswerOf(CallDos(0x4E00, 0, attributes, OffsetOf(path)));
}

DosAnswer FindNext() {
  return AnswerOf(CallDos(0x4F00));
}

DosAnswer Rename(const char* oldPath, const char* newPath) {
  // ES, like DS, holds the program's data segment.
  Registers registers{.ax = 0x5600, .dx = OffsetOf(oldPath), .di = OffsetOf(newPath)};
  VorlaCallDos(&registers);
  return AnswerOf(registers);
}

ExtendedError GetExtendedError() {
  // BX and CX answer too; function 59h loses DS, ES and BP, which the call
  // keeps.
  Registers answer{.ax = 0x5900};
  VorlaCallDos(&answer);
  return ExtendedError{answer.ax, static_cast<uint8_t>(answer.bx >> 8),
                       static_cast<uint8_t>(answer.bx), static_cast<uint8_t>(answer.cx >> 8)};
}

void ResetDisk() {
  CallDos(0x0D00);
}

uint8_t SelectDisk(uint8_t drive) {
  return static_cast<uint8_t>(CallDos(0x0E00, 0, 0, drive).ax);
}

DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer) {
  Registers registers{.ax = 0x4700, .dx = drive, .si = OffsetOf(buffer)};
  VorlaCallDos(&registers);
  return AnswerOf(registers);
}

}  // namespace platform::dos
