// The emulated DOS's file services over drives: the process's handle table,
// the files it holds open (one shared open file for every handle on it, as
// DOS's system file table keeps them), the drives and their current
// directories, the device names, find first/next in the disk transfer area,
// the extended error of the last failed call, write protection and the
// critical errors. Each service canonicalises and checks as DOS does, then
// delegates to the drive the path names (drives/drive.h). The kernel makes
// no host call: it reaches the handler at vector 24h, the character devices
// and the drives only through what it is given.
//
// Durability: closing a handle that wrote (or truncated) syncs the file's
// data; 3Ch and 56h answer once the drive has made the directory change
// durable; 0Dh syncs every file written since its last sync. A sync that
// fails is a write fault on the disk, raised as a critical error, and the
// call fails (83) unless the handler answers ignore.
//
// Deletes in name only: 41h answers as DOS answers, and from then on the
// file is gone for every call of the process (open and delete answer 2,
// find first and find next pass it by, create makes a new file), but its
// entry stays on the drive. A rename onto its name (56h) puts the renamed
// file in its place in one step of the drive (Directory::Replace), so that
// a program that deletes a file to rename another onto it never leaves the
// name without a file, whenever it is stopped. Every other such delete is
// carried out when the process ends (CloseAllAtExit), or earlier where the
// file's room is needed (a write or a create that finds the drive full, a
// create of its name), so that the drive is then as DOS leaves it. A
// process that never ends (killed, or a machine gone without its end)
// leaves the file in place.
//
// Sharing with other processes: a file that someone else holding it keeps
// from this open, delete or rename (the drive refuses with 20h) is refused
// as DOS with file sharing refuses it: 5 (access denied), with 20h as the
// extended error.
// DOS before version 3 has no sharing and no 59h; it answers the same 5, the
// only answer it has for a file it may not open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos_error_codes.h"
#include "platform/dos_types.h"
#include "platform/pc/drives/drive.h"
#include "platform/pc/kernel/character_devices.h"
#include "platform/pc/kernel/critical_error_path.h"
#include "platform/pc/kernel/dos_names.h"
#include "platform/pc/kernel/dos_services.h"

namespace pc {

class DosFiles final : public DosServices {
 public:
  // A process holds at most this many handles; 0 to 4 are the standard
  // devices (input, output, error, AUX, PRN).
  static constexpr uint16_t kHandleCount = 20;

  // dosVersion: the major version in the high byte.
  DosFiles(CriticalErrorPath& criticalErrors, CharacterDevices& devices, uint16_t dosVersion);
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;
  ~DosFiles();

  // Gives drive number (0 for A:) to the process, before the program runs.
  // The first drive mounted is the current drive, the one the standard
  // handles belong to.
  void Mount(uint8_t number, std::unique_ptr<drives::Drive> drive);
  // The drive with that number, if one is mounted.
  const drives::Drive* DriveAt(uint8_t number) const { return drives_[number % 26].drive.get(); }

  // Handles the program opened and has not closed.
  int OpenProgramHandles() const;
  // DOS closes every handle of a process that terminates, writing out and
  // syncing what was written; then the deletes in name only are carried
  // out and every drive is told the program ended.
  void CloseAllAtExit();

  // The services, as platform/dos_file.h describes them.
  uint8_t GetCurrentDrive() override;
  void SetDiskTransferArea(uint8_t* area) override;
  platform::DosAnswer Create(const char* path, uint16_t attributes) override;
  platform::DosAnswer Open(const char* path, uint8_t access) override;
  platform::DosAnswer Close(uint16_t number) override;
  // A disk file's read that its buffer holds whole, nearly every read of
  // a sequential reader, is answered here inline.
  platform::DosAnswer Read(uint16_t number, uint8_t* buffer, uint16_t count) override {
    if (number < kHandleCount) {
      Handle& handle = handles_[number];
      if (handle.kind == HandleKind::kFile && handle.access != 1 && handle.open != nullptr &&
          handle.open->file->ReadHeld(handle.position, buffer, count)) {
        handle.position += count;
        return Succeed(count);
      }
    }
    return ReadSlowly(number, buffer, count);
  }
  // A disk file's write with no pending fault to report, on a drive that
  // is not write protected, nearly every write of a sequential writer, is
  // handed to the drive here inline.
  platform::DosAnswer Write(uint16_t number, const uint8_t* data, uint16_t count) override {
    if (number < kHandleCount && handles_[number].kind == HandleKind::kFile &&
        handles_[number].access != 0) {
      Handle& handle = handles_[number];
      if (count != 0 && handle.open != nullptr && !handle.open->file->MayHavePendingFault() &&
          !drives_[handle.drive].drive->WriteProtected()) {
        handle.wrote = true;
        return Written(handle, data, count, handle.open->file->Write(handle.position, data, count));
      }
      return WriteFile(handle, data, count, count);
    }
    return WriteAtMost(number, data, count, count);
  }
  void WriteEachByte(uint16_t number, const uint8_t* bytes, uint16_t count) override;
  platform::dos::SeekAnswer MoveFilePointer(uint16_t number, uint8_t method,
                                            int32_t offset) override;
  platform::DosAnswer Delete(const char* path) override;
  platform::DosAnswer FindFirst(const char* path, uint16_t attributes) override;
  platform::DosAnswer FindNext() override;
  platform::DosAnswer Rename(const char* oldPath, const char* newPath) override;
  platform::dos::ExtendedError GetExtendedError() override;
  void ResetDisk() override;
  uint8_t SelectDisk(uint8_t drive) override;
  platform::DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer) override;
  platform::dos::IoctlAnswer GetDeviceInformation(uint16_t number) override;
  platform::DosAnswer SetDeviceInformation(uint16_t number, uint16_t information) override;

  // What a layer in front of the kernel uses to make a call meet a fault
  // the way DOS meets it.
  //
  // True while number is an open handle; HasWritten while that handle has
  // written (or truncated) its file.
  bool IsOpen(uint16_t number) const { return number < kHandleCount && IsOpenSlot(number); }
  bool HasWritten(uint16_t number) const { return IsOpen(number) && handles_[number].wrote; }
  // True while number is a handle of standard output that may write: its
  // 40h hands the bytes to the character device and changes nothing else.
  // Only handle 1 is ever one, open for both from the start: no call makes
  // another handle of standard output, and a handle given back and opened
  // again is a file or a device.
  bool WritesStandardOutput(uint16_t number) const {
    return number == 1 && handles_[1].kind == HandleKind::kStandardOutput;
  }
  // The size of the file open on handle number, for a layer that watches
  // the calls; none for a handle on no disk file.
  std::optional<uint64_t> FileSize(uint16_t number) const {
    if (!IsOpen(number) || handles_[number].open == nullptr) return std::nullopt;
    return handles_[number].open->file->Size();
  }
  // A call refused before it acts: answers carry with error; 59h then
  // answers extended, or error when extended is kNone.
  platform::DosAnswer Refuse(platform::DosError error, platform::DosError extended);
  // A call that meets a critical error before it acts (on a disk's data
  // area, or on a character device): answers the call's failure when the
  // handler fails it, nothing when the call goes on (ignore, or a retry that
  // finds the fault gone). Abort ends the process.
  std::optional<platform::DosAnswer> MeetCriticalError(platform::CriticalError code, bool write,
                                                       bool characterDevice);
  // 40h on a disk that takes at most limit of the bytes.
  platform::DosAnswer WriteAtMost(uint16_t number, const uint8_t* data, uint16_t count,
                                  uint16_t limit);
  // 3Eh on an open handle that meets a fault on its way: the handle is
  // given back first, as by every close; meet (told whether the handle
  // wrote) answers the call's failure, or nothing to go on with the close.
  using CloseFault = std::function<std::optional<platform::DosAnswer>(bool wrote)>;
  platform::DosAnswer CloseMeeting(uint16_t number, const CloseFault& meet);

 private:
  enum class HandleKind : uint8_t { kFree, kStandardInput, kStandardOutput, kDevice, kFile };

  // A file open on a drive, shared by every handle on it.
  struct SystemFile {
    uint8_t drive = 0;
    std::unique_ptr<drives::DriveFile> file;
    int references = 0;
  };

  struct Handle {
    HandleKind kind = HandleKind::kFree;
    names::Device device = names::Device::kNone;
    SystemFile* open = nullptr;  // none for a file whose creation was ignored
    uint8_t drive = 0;
    uint8_t access = 0;  // 0 read, 1 write, 2 both
    bool wrote = false;  // since open: clears bit 6 of 4400h, syncs at close
    bool raw = false;
    bool program = false;  // opened by the program, not one of the standard five
    uint32_t position = 0;
  };

  struct Drive {
    std::unique_ptr<drives::Drive> drive;  // none: no such drive
    std::vector<dos::DosName> currentDirectory;
  };

  struct Search {
    uint32_t id = 0;
    std::vector<drives::DirectoryEntry> found;
    size_t next = 0;
  };

  // What a path names once its directory is open.
  struct Target {
    platform::DosError error = platform::DosError::kNone;
    std::optional<platform::CriticalError> fault;  // met opening the directory
    bool lastEmpty = false;                        // the path ends in a separator, "." or ".."
    uint8_t drive = 0;
    std::vector<dos::DosName> directories;  // from the drive's root
    std::unique_ptr<drives::Directory> directory;
    dos::ParsedName name;
    names::Device device = names::Device::kNone;
    std::optional<drives::DirectoryEntry> entry;
    // The entry under the name that the process deleted in name only (entry
    // is then empty).
    std::optional<drives::DirectoryEntry> deleted;
  };

  // A file the process deleted whose entry the drive still keeps.
  struct DeletedInName {
    uint8_t drive = 0;
    std::vector<dos::DosName> directories;
    drives::DirectoryEntry entry;
  };

  enum class Action : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };
  enum class Area : uint8_t { kSystem = 0, kFat = 1, kDirectory = 2, kData = 3 };

  static platform::DosAnswer Succeed(uint16_t ax) { return platform::DosAnswer{false, ax}; }
  platform::DosAnswer Fail(platform::DosError error);
  // The failure of a call whose critical error the handler failed.
  platform::DosAnswer FailCritical(platform::CriticalError code);
  // The failure of a drive operation: a refusal answers its code, a disk
  // fault is raised first.
  platform::DosAnswer FailDrive(const drives::DriveStatus& status, bool write, Area area);
  void SetExtendedError(platform::DosError code);

  // Calls the critical-error handler for a disk (drive) or a character
  // device fault and answers its action; abort ends the process.
  Action RaiseCritical(platform::CriticalError code, bool write, Area area, bool characterDevice);
  // Write protection of drive: answers true when the write may go ahead,
  // false when it is dropped (ignore); fills failed on fail.
  bool PassWriteProtect(uint8_t drive, Area area, bool& failed) {
    return !drives_[drive].drive->WriteProtected() || MeetWriteProtect(area, failed);
  }
  // The critical error of a protected drive, raised until the handler
  // answers other than retry; answers as PassWriteProtect.
  bool MeetWriteProtect(Area area, bool& failed);
  // Reports a file's pending fault as DOS does for a buffer it cannot write
  // out: a critical error. Answers false on fail, with the fault's code.
  bool ReportPendingFault(Handle& handle, platform::CriticalError& code);

  bool IsOpenSlot(uint16_t number) const { return handles_[number].kind != HandleKind::kFree; }
  Handle* Find(uint16_t handle) {
    return handle < kHandleCount && IsOpenSlot(handle) ? &handles_[handle] : nullptr;
  }
  std::optional<uint16_t> FreeSlot() const;
  Target Resolve(const char* path);
  // The delete in name only of this entry of that directory, if any.
  std::vector<DeletedInName>::iterator DeletedAs(uint8_t drive,
                                                 const std::vector<dos::DosName>& directories,
                                                 const drives::DirectoryEntry& entry);
  // Carries out the deletes in name only of drive (every drive when none);
  // answers whether there were any.
  bool CarryOutDeletes(std::optional<uint8_t> drive);
  drives::DriveStatus CarryOut(const DeletedInName& deleted);
  // The shared open file of entry, opened on the drive when no handle holds
  // it yet, and made writable for a handle that writes; none with the
  // drive's status when it cannot be.
  SystemFile* Share(const Target& target, bool forWriting, drives::DriveStatus& status);
  SystemFile* Hold(uint8_t drive, std::unique_ptr<drives::DriveFile> file);
  Handle FileHandle(SystemFile* open, uint8_t drive, uint8_t access, bool wrote) const;
  void FillArea(Search& search);
  void Release(SystemFile* open);
  platform::DosAnswer OpenDevice(uint16_t slot, names::Device device, uint8_t drive);
  uint16_t DeviceInformation(const Handle& handle) const;
  uint16_t ReadStandardInput(bool console, uint8_t* buffer, uint16_t count);
  void WriteDevice(const Handle& handle, const uint8_t* data, uint16_t count);
  platform::DosAnswer WriteFile(Handle& handle, const uint8_t* data, uint16_t count,
                                uint16_t allowed);
  // The end of a write of allowed bytes to a disk file that took taken of
  // them: a full disk takes what fits and answers the shorter count; the
  // room of files deleted in name only is the disk's first.
  platform::DosAnswer Written(Handle& handle, const uint8_t* data, uint16_t allowed,
                              uint32_t taken) {
    if (taken < allowed) taken += WriteAfterDeletes(handle, data, allowed, taken);
    handle.position += taken;
    return Succeed(static_cast<uint16_t>(taken));
  }
  // The rest of such a short write, once the deletes in name only of its
  // drive are carried out; answers the bytes it took (none when there were
  // no such deletes).
  uint32_t WriteAfterDeletes(const Handle& handle, const uint8_t* data, uint16_t allowed,
                             uint32_t taken);
  // 3Fh on every other way.
  platform::DosAnswer ReadSlowly(uint16_t number, uint8_t* buffer, uint16_t count);

  CriticalErrorPath& criticalErrors_;
  CharacterDevices& devices_;
  std::array<Drive, 26> drives_{};
  uint8_t currentDrive_ = 2;
  bool mounted_ = false;
  uint8_t driveCount_ = 5;
  std::array<Handle, kHandleCount> handles_{};
  std::vector<std::unique_ptr<SystemFile>> files_;
  std::vector<DeletedInName> deletedInName_;
  std::array<uint8_t, 128> defaultArea_{};
  uint8_t* transferArea_ = nullptr;
  std::array<Search, 8> searches_{};
  uint32_t nextSearch_ = 1;
  platform::dos::ExtendedError lastError_{};
  uint16_t dosVersion_ = 0x0500;
};

}  // namespace pc
