// A file of a host-directory drive: the host file with its window, and the
// drive's count of free bytes, which a write beyond the end spends and a cut
// gives back. A write that finds the count spent takes what fits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/drives/drive.h"
#include "platform/pc/host/host_file.h"

namespace pc::drives {

class DirectoryFile;

// The files of one drive that are open, each listed for as long as it
// lives: a change to an entry must tell the locks the drive holds on its
// file itself from someone else's.
using OpenFiles = std::vector<const DirectoryFile*>;

class DirectoryFile final : public DriveFile {
 public:
  // fd, writable, sizeBytes and hostPath as HostFile takes them; freeBytes
  // the drive's count, when it keeps one; openFiles the drive's list, which
  // must outlive the file; observer, when set, is told of each sync.
  DirectoryFile(Fd fd, bool writable, uint64_t sizeBytes, std::string hostPath, FileId id,
                std::optional<uint64_t>& freeBytes, OpenFiles& openFiles, SyncObserver* observer);
  DirectoryFile(const DirectoryFile&) = delete;
  DirectoryFile& operator=(const DirectoryFile&) = delete;
  ~DirectoryFile() override;

  // The host descriptor, which holds the file's open-file lock.
  int Descriptor() const { return file_.Descriptor(); }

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
  OpenFiles& openFiles_;
  SyncObserver* observer_;
};

}  // namespace pc::drives
