// The DOS file functions of platform/dos_file.h, and IOCTL 4400h/4401h of
// platform/dos_process.h, on the current machine's file services.
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/pc/bindings/dos_call_entry.h"
#include "platform/pc/machine/machine.h"

namespace platform::dos {

uint8_t GetCurrentDrive() {
  pc::AtDosCall();
  return pc::Current().files.GetCurrentDrive();
}

void SetDiskTransferArea(uint8_t* area) {
  pc::AtDosCall();
  pc::Current().files.SetDiskTransferArea(area);
}

DosAnswer Create(const char* path, uint16_t attributes) {
  pc::AtDosCall();
  return pc::Current().files.Create(path, attributes);
}

DosAnswer Open(const char* path, uint8_t access) {
  pc::AtDosCall();
  return pc::Current().files.Open(path, access);
}

DosAnswer Close(uint16_t handle) {
  pc::AtDosCall();
  return pc::Current().files.Close(handle);
}

DosAnswer Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  pc::AtDosCall();
  return pc::Current().files.Read(handle, buffer, count);
}

namespace {

[[gnu::noinline]] DosAnswer WriteSlowly(uint16_t handle, const uint8_t* data, uint16_t count) {
  pc::Machine& machine = pc::Current();
  // With standard output redirected, no call recorded and no fault planned,
  // a write on handle 1 only adds its bytes to the host buffer, as the
  // general path would; the flag lets the next one-byte writes skip these
  // checks until something clears it.
  if (handle == 1 && !machine.stdio.OutputIsConsole() && !machine.calls.Enabled() &&
      !machine.faults.Armed() && machine.files.StandardOutputOpen()) {
    machine.stdio.MarkOutputPlain();
    machine.stdio.WriteOutput(data, count);
    return DosAnswer{false, count};
  }
  return machine.files.Write(handle, data, count);
}

}  // namespace

DosAnswer Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  pc::AtDosCall();
  // The console writes redirected output one byte per call.
  if (handle == 1 && count == 1 && pc::Current().stdio.PutPlainOutputByte(*data)) {
    return DosAnswer{false, 1};
  }
  return WriteSlowly(handle, data, count);
}

void WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count) {
  pc::AtDosCall();
  // While the output is plain nothing runs between the calls that could
  // make one of them more than a byte in the buffer: they go in together.
  if (handle == 1 && pc::Current().stdio.PutPlainOutputBytes(bytes, count)) return;
  for (uint16_t i = 0; i < count; ++i) Write(handle, bytes + i, 1);
}

SeekAnswer MoveFilePointer(uint16_t handle, uint8_t method, int32_t offset) {
  pc::AtDosCall();
  const pc::DosFiles::Position answer = pc::Current().files.MoveFilePointer(handle, method, offset);
  return SeekAnswer{answer.carry, answer.ax, answer.dx};
}

DosAnswer Delete(const char* path) {
  pc::AtDosCall();
  const DosAnswer answer = pc::Current().files.Delete(path);
  // The program deletes the route file only to put the new file in its
  // place: from here to the rename's answer a stop request waits.
  if (!answer.carry) pc::Current().replacementUnderway = true;
  return answer;
}

DosAnswer FindFirst(const char* path, uint16_t attributes) {
  pc::AtDosCall();
  return pc::Current().files.FindFirst(path, attributes);
}

DosAnswer FindNext() {
  pc::AtDosCall();
  return pc::Current().files.FindNext();
}

DosAnswer Rename(const char* oldPath, const char* newPath) {
  pc::AtDosCall();
  const DosAnswer answer = pc::Current().files.Rename(oldPath, newPath);
  pc::Current().replacementUnderway = false;
  return answer;
}

ExtendedError GetExtendedError() {
  pc::AtDosCall();
  const pc::DosFiles::ErrorInfo info = pc::Current().files.GetExtendedError();
  return ExtendedError{info.code, info.errorClass, info.action, info.locus};
}

void ResetDisk() {
  pc::AtDosCall();
  pc::Current().files.ResetDisk();
}

uint8_t SelectDisk(uint8_t drive) {
  pc::AtDosCall();
  return pc::Current().files.SelectDisk(drive);
}

DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer) {
  pc::AtDosCall();
  return pc::Current().files.GetCurrentDirectory(drive, buffer);
}

IoctlAnswer GetDeviceInformation(uint16_t handle) {
  pc::AtDosCall();
  const pc::DosFiles::Position answer = pc::Current().files.GetDeviceInformation(handle);
  return IoctlAnswer{answer.carry, answer.ax, answer.dx};
}

DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information) {
  pc::AtDosCall();
  return pc::Current().files.SetDeviceInformation(handle, information);
}

}  // namespace platform::dos
