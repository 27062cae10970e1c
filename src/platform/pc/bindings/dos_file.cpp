// The DOS file functions of platform/dos_file.h, and IOCTL 4400h/4401h of
// platform/dos_process.h, on the current machine's file services.
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/pc/bindings/dos_call_entry.h"
#include "platform/pc/machine/machine.h"

namespace platform::dos {

uint8_t GetCurrentDrive() {
  pc::AtDosCall();
  return pc::Current().Services().GetCurrentDrive();
}

void SetDiskTransferArea(uint8_t* area) {
  pc::AtDosCall();
  pc::Current().Services().SetDiskTransferArea(area);
}

DosAnswer Create(const char* path, uint16_t attributes) {
  pc::AtDosCall();
  return pc::Current().Services().Create(path, attributes);
}

DosAnswer Open(const char* path, uint8_t access) {
  pc::AtDosCall();
  return pc::Current().Services().Open(path, access);
}

DosAnswer Close(uint16_t handle) {
  pc::AtDosCall();
  return pc::Current().Services().Close(handle);
}

// Reads and writes count towards the display's timed draws: a long pass
// may change nothing on the screen after its first text.
DosAnswer Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  pc::AtDosCall();
  pc::Current().display.Tick();
  return pc::Current().Services().Read(handle, buffer, count);
}

namespace {

[[gnu::noinline]] DosAnswer WriteSlowly(uint16_t handle, const uint8_t* data, uint16_t count) {
  pc::AtDosCall();
  pc::Machine& machine = pc::Current();
  machine.display.Tick();
  if (machine.WritesOutputDirectly(handle)) {
    return DosAnswer{false, machine.WriteOutputDirectly(data, count)};
  }
  return machine.Services().Write(handle, data, count);
}

[[gnu::noinline]] void WriteEachByteSlowly(uint16_t handle, const uint8_t* bytes, uint16_t count) {
  pc::AtDosCall();
  pc::Machine& machine = pc::Current();
  if (machine.WritesOutputDirectly(handle)) {
    machine.WriteOutputDirectly(bytes, count);
    return;
  }
  machine.Services().WriteEachByte(handle, bytes, count);
}

}  // namespace

// A redirected new line takes the same short way as WriteEachByte while
// the display has no timed draw to count it towards.
DosAnswer Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  if (!pc::signals::Pending()) {
    pc::Machine& machine = pc::Current();
    if (!machine.display.Ticking() && machine.WritesOutputDirectly(handle)) {
      return DosAnswer{false, machine.WriteOutputDirectly(data, count)};
    }
  }
  return WriteSlowly(handle, data, count);
}

// The program's every printed item: while no signal waits, a redirected
// output's few bytes go to the host's buffer while it has room for them,
// on a way that calls nothing (and so saves no registers); everything else,
// that way's every test that fails included, takes the one call.
void WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count) {
  pc::Machine& machine = pc::Current();
  if (!pc::signals::Pending() && machine.WritesOutputDirectly(handle) &&
      machine.stdio.TakesFew(count)) {
    machine.stdio.WriteFew(bytes, count);
    return;
  }
  WriteEachByteSlowly(handle, bytes, count);
}

SeekAnswer MoveFilePointer(uint16_t handle, uint8_t method, int32_t offset) {
  pc::AtDosCall();
  return pc::Current().Services().MoveFilePointer(handle, method, offset);
}

DosAnswer Delete(const char* path) {
  pc::AtDosCall();
  const DosAnswer answer = pc::Current().Services().Delete(path);
  // The program deletes the route file only to put the new file in its
  // place: from here to the rename's answer a stop request waits.
  if (!answer.carry) pc::Current().replacementUnderway = true;
  return answer;
}

DosAnswer FindFirst(const char* path, uint16_t attributes) {
  pc::AtDosCall();
  return pc::Current().Services().FindFirst(path, attributes);
}

DosAnswer FindNext() {
  pc::AtDosCall();
  return pc::Current().Services().FindNext();
}

DosAnswer Rename(const char* oldPath, const char* newPath) {
  pc::AtDosCall();
  const DosAnswer answer = pc::Current().Services().Rename(oldPath, newPath);
  pc::Current().replacementUnderway = false;
  return answer;
}

ExtendedError GetExtendedError() {
  pc::AtDosCall();
  return pc::Current().Services().GetExtendedError();
}

void ResetDisk() {
  pc::AtDosCall();
  pc::Current().Services().ResetDisk();
}

uint8_t SelectDisk(uint8_t drive) {
  pc::AtDosCall();
  return pc::Current().Services().SelectDisk(drive);
}

DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer) {
  pc::AtDosCall();
  return pc::Current().Services().GetCurrentDirectory(drive, buffer);
}

IoctlAnswer GetDeviceInformation(uint16_t handle) {
  pc::AtDosCall();
  return pc::Current().Services().GetDeviceInformation(handle);
}

DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information) {
  pc::AtDosCall();
  return pc::Current().Services().SetDeviceInformation(handle, information);
}

}  // namespace platform::dos
