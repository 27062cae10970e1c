// What a run did with the route file and the new file, as the DOS calls the
// program made show it: the launcher's end line and notices are told from
// this, after the run, without reading either file again. The watch stands
// in front of the DOS services of every machine (plain runs included), hands
// each call on unchanged and answers what it was answered; it only looks.
// The route file's size alone it asks of the kernel (FileSize): DOS tells a
// file's size only through a seek, a call the program did not make, which
// the call log would show and the fault plan be asked about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/pc/instruments/route_file_record.h"
#include "platform/pc/kernel/dos_files.h"
#include "platform/pc/kernel/dos_services.h"

namespace pc {

class RouteFileWatch final : public DosServices {
 public:
  // inner: the services the calls go on to; kernel: where the size of an
  // open file is asked. A watch straight in front of the kernel calls it
  // as the kernel, a call that needs no look-up and may be inlined.
  RouteFileWatch(DosServices& inner, DosFiles& kernel)
      : inner_(inner), kernel_(kernel), direct_(&inner == &kernel ? &kernel : nullptr) {}

  const RouteFileRecord& Record() const { return record_; }

  uint8_t GetCurrentDrive() override { return inner_.GetCurrentDrive(); }
  void SetDiskTransferArea(uint8_t* area) override { inner_.SetDiskTransferArea(area); }
  platform::DosAnswer Create(const char* path, uint16_t attributes) override;
  platform::DosAnswer Open(const char* path, uint8_t access) override;
  platform::DosAnswer Close(uint16_t handle) override;
  // Inline, so that a read straight from the kernel, the pass's every
  // one, is answered in one piece; only the route file's reads are looked
  // at, out of line.
  platform::DosAnswer Read(uint16_t handle, uint8_t* buffer, uint16_t count) override {
    const platform::DosAnswer answer = direct_ != nullptr ? direct_->Read(handle, buffer, count)
                                                          : inner_.Read(handle, buffer, count);
    if (handle == routeHandle_ && !answer.carry) SeeRouteRead(buffer, answer.ax);
    return answer;
  }
  platform::DosAnswer Write(uint16_t handle, const uint8_t* data, uint16_t count) override;
  void WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count) override {
    inner_.WriteEachByte(handle, bytes, count);
  }
  platform::dos::SeekAnswer MoveFilePointer(uint16_t handle, uint8_t method,
                                            int32_t offset) override {
    return inner_.MoveFilePointer(handle, method, offset);
  }
  platform::DosAnswer Delete(const char* path) override;
  platform::DosAnswer FindFirst(const char* path, uint16_t attributes) override {
    return inner_.FindFirst(path, attributes);
  }
  platform::DosAnswer FindNext() override { return inner_.FindNext(); }
  platform::DosAnswer Rename(const char* oldPath, const char* newPath) override;
  platform::dos::ExtendedError GetExtendedError() override { return inner_.GetExtendedError(); }
  void ResetDisk() override { inner_.ResetDisk(); }
  uint8_t SelectDisk(uint8_t drive) override { return inner_.SelectDisk(drive); }
  platform::DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer) override {
    return inner_.GetCurrentDirectory(drive, buffer);
  }
  platform::dos::IoctlAnswer GetDeviceInformation(uint16_t handle) override {
    return inner_.GetDeviceInformation(handle);
  }
  platform::DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information) override {
    return inner_.SetDeviceInformation(handle, information);
  }

 private:
  // What a read of the route file that answered got bytes tells.
  void SeeRouteRead(const uint8_t* buffer, size_t got);

  DosServices& inner_;
  const DosFiles& kernel_;
  DosFiles* const direct_;  // the kernel when it is inner_
  RouteFileRecord record_;
  std::optional<uint16_t> routeHandle_;
  std::optional<uint16_t> newHandle_;
};

}  // namespace pc
