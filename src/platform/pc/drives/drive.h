// What the DOS kernel asks of a drive: its directories, the entries in them
// as DOS sees them, and the files it opens. The kernel keeps every DOS rule
// (names, handles, sharing of one open file by several handles, attributes,
// write protection, critical errors); a drive only does what it is asked, on
// names already made canonical, and answers how it went.
//
// Answers. A path or directory operation answers a DriveStatus: done, a DOS
// error code the call answers with (refused), or a disk fault that the
// kernel raises as a critical error through INT 24h (faulted), after which
// the call fails with 83 unless the handler never returns. A data operation
// on an open file fails only as a disk fault; a write the drive takes only
// in part (a full volume) answers the bytes it took.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_error_codes.h"
#include "platform/pc/drives/dos/dos_attributes.h"
#include "platform/pc/drives/dos/dos_name.h"
#include "platform/pc/host/held_bytes.h"

namespace pc::drives {

struct DriveStatus {
  platform::DosError error = platform::DosError::kNone;
  std::optional<platform::CriticalError> fault;

  static DriveStatus Done() { return DriveStatus{}; }
  static DriveStatus Refused(platform::DosError code) { return DriveStatus{code, std::nullopt}; }
  static DriveStatus Faulted(platform::CriticalError code) {
    return DriveStatus{platform::DosError::kNone, code};
  }
  bool Ok() const { return error == platform::DosError::kNone && !fault; }
};

// Tells one file of a drive from every other, however it is reached: two
// opens of one file answer equal ids.
struct FileId {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// One entry of a directory as find first shows it.
struct DirectoryEntry {
  dos::DosName name;
  uint8_t attribute = 0;  // dos::attribute bits
  uint16_t time = 0;      // DOS's packed time and date of the last write
  uint16_t date = 0;
  uint64_t sizeBytes = 0;
  FileId id;

  bool IsDirectory() const { return (attribute & dos::attribute::kDirectory) != 0; }
  bool IsReadOnly() const { return (attribute & dos::attribute::kReadOnly) != 0; }
};

// Bytes a read delivered, or the disk fault that stopped it.
struct ReadAnswer {
  uint32_t count = 0;
  std::optional<platform::CriticalError> fault;
};

// A file of a drive, open for every handle the kernel has on it. Data may be
// held in the drive's buffers until Flush(); a failure to write it out then
// belongs to no call and is kept as the pending fault, which the next call
// of a writing handle reports.
class DriveFile {
 public:
  virtual ~DriveFile() = default;

  virtual FileId Id() const = 0;
  // False when the drive could open the file for reading only.
  virtual bool Writable() const = 0;
  // The size DOS sees, buffered data included.
  virtual uint64_t Size() const = 0;
  // Holds data not yet written out to the drive.
  virtual bool Dirty() const = 0;
  // Has data that reached the drive since the last Sync(), or Dirty().
  virtual bool Unsynced() const = 0;

  // Up to count bytes from position on; 0 at or past the end.
  virtual ReadAnswer Read(uint64_t position, uint8_t* data, uint32_t count) = 0;
  // Puts count bytes (at most 64 KB) at position and answers how many the
  // drive took: fewer when the volume is full.
  virtual uint32_t Write(uint64_t position, const uint8_t* data, uint32_t count) = 0;
  // Cuts or extends the file to size (an extension stops where the volume
  // is full).
  virtual DriveStatus Resize(uint64_t size) = 0;
  // Writes out buffered data; a failure becomes the pending fault.
  virtual void Flush() = 0;
  // Forgets buffered data without writing it (a write DOS was told to
  // ignore).
  virtual void Discard() = 0;
  // Writes out and makes the file's data durable.
  virtual DriveStatus Sync() = 0;
  // The pending fault, cleared.
  virtual std::optional<platform::CriticalError> TakePendingFault() = 0;
  // Makes a file opened for reading only writable as well, for a handle
  // that writes; every handle on it goes on sharing it. Refused with 5 when
  // the drive does not let it be written, 20h when someone else holding the
  // file keeps writers out (the file then stays as it was).
  virtual DriveStatus MakeWritable() {
    return Writable() ? DriveStatus::Done()
                      : DriveStatus::Refused(platform::DosError::kAccessDenied);
  }

  // Copies count bytes from position on into data when the file's buffer
  // holds them all, as Read would deliver them, and answers true; false,
  // having done nothing, when it does not (Read then does the work). A
  // sequential reader's calls are nearly all of the first kind, and take no
  // call of the drive's.
  bool ReadHeld(uint64_t position, uint8_t* data, uint32_t count) const {
    if (held_ == nullptr || !held_->Holds(position, count)) return false;
    __builtin_memcpy(data, held_->data + (position - held_->start), count);
    return true;
  }
  // False when the file certainly has no pending fault, as its buffer tells
  // without a call of the drive's; true when TakePendingFault must be asked.
  bool MayHavePendingFault() const { return pending_ == nullptr || *pending_ != 0; }

 protected:
  // For a file whose Read answers every read that held covers with its
  // bytes and nothing else: ReadHeld copies from there. held must outlive
  // the file's every read.
  void ReadsFrom(const HeldBytes* held) { held_ = held; }
  // For a file whose TakePendingFault answers a fault exactly while pending
  // is not 0. pending must outlive the file.
  void FaultsFrom(const int* pending) { pending_ = pending; }

 private:
  const HeldBytes* held_ = nullptr;
  const int* pending_ = nullptr;
};

// An open file and whether the drive could open it.
struct OpenAnswer {
  DriveStatus status;
  std::unique_ptr<DriveFile> file;  // set when status is Ok()
};

// How a replacement went (Directory::Replace): its answer, and whether the
// entry it was to replace is still there as it was, because nothing of the
// replacement reached the drive.
struct ReplaceAnswer {
  DriveStatus status;
  bool replacedStays = false;
};

// A directory of a drive, held for the length of one DOS call.
class Directory {
 public:
  virtual ~Directory() = default;

  // The entries DOS sees, in the order find first and find next give them.
  virtual std::vector<DirectoryEntry> List() = 0;
  // The entry DOS sees under name (no wildcards), if any.
  virtual std::optional<DirectoryEntry> Find(const dos::DosName& name) = 0;
  // Opens the file of a regular entry of this directory, for writing where
  // the drive allows it (DriveFile::Writable tells). Refused with 20h
  // (sharing violation) when someone else holding the file keeps others
  // out.
  virtual OpenAnswer Open(const DirectoryEntry& entry) = 0;
  // Opens it for reading only, as a handle that only reads needs it.
  virtual OpenAnswer OpenForReading(const DirectoryEntry& entry) { return Open(entry); }
  // Makes a new, empty file under a name no entry has, with the attribute
  // bits given, and opens it for writing. The directory change is durable
  // when it answers; a disk fault on the way to that leaves no file open.
  virtual OpenAnswer Create(const dos::DosName& name, uint8_t attributes) = 0;
  // Removes a regular entry. open is the file the kernel holds open on it,
  // if any (its buffered data counts for the space given back). Durable
  // when it answers. Refused with 20h, the entry left, when someone else
  // holds the file open (the kernel's own open file never counts).
  virtual DriveStatus Delete(const DirectoryEntry& entry, const DriveFile* open) = 0;
  // Gives a regular entry of this directory the name newName in to, a
  // directory of the same drive, where no entry has that name. Durable when
  // it answers. Refused with 20h as Delete is.
  virtual DriveStatus Rename(const DirectoryEntry& entry, Directory& to,
                             const dos::DosName& newName) = 0;
  // Whether Delete would remove a regular entry now, with the refusals
  // Delete answers; nothing changes. The kernel asks it when it deletes a
  // file in name only, keeping the entry for a later Replace or Delete.
  virtual DriveStatus MayDelete(const DirectoryEntry& entry, const DriveFile* open) = 0;
  // Puts a regular entry of this directory in the place of replaced, a
  // regular entry of to (a directory of the same drive), under replaced's
  // name: the rename onto a file the kernel deleted in name only, done so
  // that a stop or a power cut at any instant leaves replaced's name on the
  // old file or on the new one, whole. Durable when it answers. Refused
  // with 20h as Rename is.
  virtual ReplaceAnswer Replace(const DirectoryEntry& entry, Directory& to,
                                const DirectoryEntry& replaced) = 0;
};

struct DirectoryAnswer {
  DriveStatus status;
  std::unique_ptr<Directory> directory;  // set when status is Ok()
};

// What a sync made durable, for the record tests keep.
enum class SyncKind { kFileData, kDirectory };

// Told of every sync a drive made, with the host path it made durable (a
// sync that failed made nothing durable and is not told).
class SyncObserver {
 public:
  virtual void Synced(SyncKind kind, const std::string& hostPath) = 0;

 protected:
  ~SyncObserver() = default;
};

class Drive {
 public:
  virtual ~Drive() = default;

  // The directory the names lead to from the root (an empty list is the
  // root). A name on the way that is missing or no directory is refused
  // with 3 (path not found).
  virtual DirectoryAnswer OpenDirectory(const std::vector<dos::DosName>& path) = 0;
  // Every change to the drive meets critical error 0 (write-protected).
  virtual bool WriteProtected() const = 0;
  // The bytes the volume has left, when the drive keeps count of them.
  virtual std::optional<uint64_t> FreeBytes() const = 0;
  // The emulated program has ended: whatever the drive keeps for the
  // length of a run is settled.
  virtual void ProgramEnded() {}
};

}  // namespace pc::drives
