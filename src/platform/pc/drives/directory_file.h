// A file of a host-directory drive: the host file with its window, and the
// drive's count of free bytes, which a write beyond the end spends and a cut
// gives back. A write that finds the count spent takes what fits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc/drives/drive.h"
#include "platform/pc/host/host_file.h"

namespace pc::drives {

class DirectoryFile final : public DriveFile {
 public:
  // fd, writable, sizeBytes and hostPath as HostFile takes them; freeBytes
  // the drive's count, when it keeps one; observer, when set, is told of
  // each sync.
  DirectoryFile(Fd fd, bool writable, uint64_t sizeBytes, std::string hostPath, FileId id,
                std::optional<uint64_t>& freeBytes, SyncObserver* observer);

  FileId Id() const override { return id_; }
  bool Writable() const override { return file_.Writable(); }
  uint64_t Size() const override { return file_.Size(); }
  bool Dirty() const override { return file_.Dirty(); }
  bool Unsynced() const override { return file_.Unsynced(); }

  ReadAnswer Read(uint64_t position, uint8_t* data, uint32_t count) override;
  uint32_t Write(uint64_t position, const uint8_t* data, uint32_t count) override;
  DriveStatus Resize(uint64_t size) override;
  void Flush() override { file_.Flush(); }
  void Discard() override { file_.Discard(); }
  DriveStatus Sync() override;
  std::optional<platform::CriticalError> TakePendingFault() override;
  DriveStatus MakeWritable() override;

 private:
  HostFile file_;
  FileId id_;
  std::optional<uint64_t>& freeBytes_;
  SyncObserver* observer_;
};

}  // namespace pc::drives
