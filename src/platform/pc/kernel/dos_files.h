// The emulated DOS file services on host directories: the drives, the
// process's handle table, the files it holds open, find first/next, the
// extended error of the last failed call, and the free space and write
// protection of the current drive. The functions of platform/dos_file.h (and
// 4400h/4401h of platform/dos_process.h) act on Current().files.
//
// Names: see dos_names.h. A file DOS creates (3Ch, the new name of 56h) gets
// the letter case of its tree: a new file the case most entries of its
// directory are written in, a renamed file the case of its old name. So a
// lower-case hroute.sys is replaced by a lower-case hroute.sys, and an
// upper-case HROUTE.SYS by HROUTE.SYS.
//
// Durability: closing a handle that wrote (or truncated) syncs the file's
// data to the host disk; 3Ch, 41h and 56h sync the directories they change
// before they answer; 0Dh syncs every file written since its last sync. Each
// sync is recorded in Syncs() with the index of the DOS call it belongs to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "platform/pc/host/host_file.h"
#include "platform/pc/host/host_paths.h"
#include "platform/pc/kernel/dos_names.h"
#include "platform/pc/machine/machine_config.h"

namespace pc {

// A host sync the file services made: a file's data, or a directory's
// entries, made durable.
struct HostSync {
  enum class Kind { kFileData, kDirectory };
  Kind kind = Kind::kFileData;
  std::string hostPath;
  size_t callIndex = 0;  // in Machine::calls: the DOS call that made it
};

class DosFiles {
 public:
  // A process holds at most this many handles; 0 to 4 are the standard
  // devices (input, output, error, AUX, PRN).
  static constexpr uint16_t kHandleCount = 20;

  DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;
  ~DosFiles();

  void Configure(const MachineConfig& config);

  // Handles the program opened and has not closed.
  int OpenProgramHandles() const;
  // DOS closes every handle of a process that terminates, writing out and
  // syncing what was written.
  void CloseAllAtExit();
  const std::vector<HostSync>& Syncs() const { return syncs_; }
  // The free bytes left on the current drive's model, when it has one.
  std::optional<uint64_t> FreeBytes() const { return drives_[firstDrive_].freeBytes; }
  // Handle 1 is still the process's standard output.
  bool StandardOutputOpen() const { return handles_[1].kind == HandleKind::kStandardOutput; }
  // A flag cleared whenever handle 1 is closed (the machine's plain-output
  // flag): only a close can take standard output from it.
  void ClearOnStandardOutputClosed(bool* flag) { clearOnStandardOutputClosed_ = flag; }

  // The services, as platform/dos_file.h describes them.
  uint8_t GetCurrentDrive();
  void SetDiskTransferArea(uint8_t* area);
  platform::DosAnswer Create(const char* path, uint16_t attributes);
  platform::DosAnswer Open(const char* path, uint8_t access);
  platform::DosAnswer Close(uint16_t number);
  platform::DosAnswer Read(uint16_t number, uint8_t* buffer, uint16_t count);
  platform::DosAnswer Write(uint16_t number, const uint8_t* data, uint16_t count);
  struct Position {
    bool carry = false;
    uint16_t ax = 0;
    uint16_t dx = 0;
  };
  Position MoveFilePointer(uint16_t number, uint8_t method, int32_t offset);
  platform::DosAnswer Delete(const char* path);
  platform::DosAnswer FindFirst(const char* path, uint16_t attributes);
  platform::DosAnswer FindNext();
  platform::DosAnswer Rename(const char* oldPath, const char* newPath);
  struct ErrorInfo {
    uint16_t code = 0;
    uint8_t errorClass = 0;
    uint8_t action = 0;
    uint8_t locus = 0;
  };
  ErrorInfo GetExtendedError();
  void ResetDisk();
  uint8_t SelectDisk(uint8_t drive);
  platform::DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer);
  Position GetDeviceInformation(uint16_t number);
  platform::DosAnswer SetDeviceInformation(uint16_t number, uint16_t information);

 private:
  enum class HandleKind : uint8_t { kFree, kStandardInput, kStandardOutput, kDevice, kFile };

  struct Handle {
    HandleKind kind = HandleKind::kFree;
    names::Device device = names::Device::kNone;
    HostFile* file = nullptr;  // none for a file whose creation was ignored
    uint8_t drive = 0;
    uint8_t access = 0;  // 0 read, 1 write, 2 both
    bool wrote = false;  // since open: clears bit 6 of 4400h, syncs at close
    bool raw = false;
    bool program = false;  // opened by the program, not one of the standard five
    uint32_t position = 0;
  };

  struct Drive {
    bool present = false;
    std::string hostRoot;
    Fd root;
    std::vector<names::DosName> currentDirectory;
    std::optional<uint64_t> freeBytes;
    bool writeProtected = false;
  };

  struct FoundFile {
    names::DosName name;
    uint8_t attribute = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
  };

  struct Search {
    uint32_t id = 0;
    std::vector<FoundFile> found;
    size_t next = 0;
  };

  // What a path names once its directory is open.
  struct Target {
    uint16_t error = 0;
    bool lastEmpty = false;  // the path ends in a separator, "." or ".."
    uint8_t drive = 0;
    HostDirectory directory;
    names::ParsedName name;
    names::Device device = names::Device::kNone;
    std::optional<HostEntry> entry;
  };

  // One DOS call: its record in the call log, and how it answers.
  struct Call {
    size_t index = 0;
  };

  // DOS 3.1's answer for a call whose critical error the handler failed.
  static constexpr uint16_t kFailOnCriticalError = 83;
  // Extended error 13h + the critical-error code: 19 write-protected, 21
  // not ready, 29 write fault, 30 read fault, 31 general failure.
  static constexpr uint16_t ExtendedOfCritical(uint8_t code) {
    return static_cast<uint16_t>(0x13 + code);
  }

  enum class Action : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };
  enum class Area : uint8_t { kSystem = 0, kFat = 1, kDirectory = 2, kData = 3 };

  Call Begin(uint16_t function, uint16_t handle = 0, uint16_t count = 0, const char* path = nullptr,
             uint16_t argument = 0, const char* newPath = nullptr);
  platform::DosAnswer Succeed(Call call, uint16_t ax);
  platform::DosAnswer Fail(Call call, uint16_t error, uint16_t extendedError = 0);
  void SetExtendedError(uint16_t code);

  // Calls the critical-error handler for a disk (drive) or a character
  // device fault and answers its action; abort ends the process.
  Action RaiseCritical(uint8_t code, bool write, Area area, bool characterDevice);
  // Write protection of drive: answers true when the write may go ahead,
  // false when it is dropped (ignore); fills failed on fail.
  bool PassWriteProtect(uint8_t drive, Area area, bool& failed);
  // The fault plan's say on this call: nullopt to go on, or the answer.
  // handle is kNoHandle for calls that take none. Costs one test while no
  // fault is armed.
  static constexpr int kNoHandle = -1;
  std::optional<platform::DosAnswer> ConsultFaults(Call call, uint16_t function, int handle,
                                                   uint16_t* shortWrite = nullptr,
                                                   bool write = false) {
    if (!FaultsArmed()) return std::nullopt;
    return ConsultArmedFaults(call, function, handle, shortWrite, write);
  }
  static bool FaultsArmed();
  std::optional<platform::DosAnswer> ConsultArmedFaults(Call call, uint16_t function, int handle,
                                                        uint16_t* shortWrite, bool write);
  // Reports a file's pending host failure as DOS does for a buffer it cannot
  // write out: a write-fault critical error. Answers false on fail.
  bool ReportPendingError(Handle& handle);

  Handle* Find(uint16_t handle);
  std::optional<uint16_t> FreeSlot() const;
  Target Resolve(const char* path);
  HostFile* Share(const HostEntry& entry, const HostDirectory& directory, bool& writable,
                  int& error);
  Handle FileHandle(HostFile* file, uint8_t drive, uint8_t access, bool wrote) const;
  void FillArea(Search& search);
  void Release(HostFile* file);
  void SyncDirectory(Call call, const HostDirectory& directory);
  int SyncFile(Call call, HostFile& file);
  platform::DosAnswer OpenDevice(Call call, uint16_t slot, names::Device device, uint8_t drive);
  uint16_t DeviceInformation(const Handle& handle) const;
  uint16_t ReadStandardInput(bool console, uint8_t* buffer, uint16_t count);
  void WriteDevice(const Handle& handle, const uint8_t* data, uint16_t count);
  void GiveBack(uint8_t drive, uint64_t bytes);

  std::array<Drive, 26> drives_{};
  uint8_t currentDrive_ = 2;
  uint8_t firstDrive_ = 2;  // the drive the free-space and write-protect settings are for
  uint8_t driveCount_ = 5;
  std::array<Handle, kHandleCount> handles_{};
  bool* clearOnStandardOutputClosed_ = nullptr;
  std::vector<std::unique_ptr<HostFile>> files_;
  std::array<uint8_t, 128> defaultArea_{};
  uint8_t* transferArea_ = nullptr;
  std::array<Search, 8> searches_{};
  uint32_t nextSearch_ = 1;
  ErrorInfo lastError_{};
  std::vector<HostSync> syncs_;
  uint16_t dosVersion_ = 0x0500;  // major in the high byte
  int inputFd_ = -1;              // the host descriptor behind standard input
};

}  // namespace pc
