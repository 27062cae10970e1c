// The emulated DOS file services: set-up, the shared helpers (answers,
// critical errors, faults met before a call acts) and the drive functions
// 47h, 19h, 0Eh, 1Ah, 0Dh and 59h.
#include "platform/pc/kernel/dos_files.h"

#include <algorithm>
#include <string>

#include "platform/pc/kernel/process.h"

namespace pc {

using platform::CriticalError;
using platform::DosError;

namespace {

// The attribute word of the block device driver a disk error comes from,
// and of a character device.
constexpr uint16_t kBlockDeviceAttributes = 0x0842;
constexpr uint16_t kCharacterDeviceAttributes = 0x8000;

struct ErrorTraits {
  DosError code;
  uint8_t errorClass;
  uint8_t action;
  uint8_t locus;
};

// Class, suggested action and locus that 59h gives with each code.
constexpr ErrorTraits kErrorTraits[] = {
    {DosError::kInvalidFunction, 7, 4, 1}, {DosError::kFileNotFound, 8, 3, 2},
    {DosError::kPathNotFound, 8, 3, 2},    {DosError::kTooManyOpenFiles, 1, 4, 1},
    {DosError::kAccessDenied, 3, 3, 2},    {DosError::kInvalidHandle, 7, 4, 1},
    {DosError::kNotEnoughMemory, 1, 4, 5}, {DosError::kInvalidAccess, 7, 4, 1},
    {DosError::kInvalidDrive, 8, 3, 2},    {DosError::kNotSameDevice, 13, 3, 2},
    {DosError::kNoMoreFiles, 8, 3, 2},     {DosError::kWriteProtect, 11, 7, 2},
    {DosError::kUnknownUnit, 4, 5, 1},     {DosError::kDriveNotReady, 2, 7, 2},
    {DosError::kWriteFault, 5, 4, 2},      {DosError::kReadFault, 5, 4, 2},
    {DosError::kGeneralFailure, 13, 4, 1}, {DosError::kSharingViolation, 10, 2, 2},
    {DosError::kLockViolation, 10, 2, 2},  {DosError::kFileExists, 12, 3, 2},
    {DosError::kCannotMakeEntry, 1, 4, 2}, {DosError::kFailOnInt24, 13, 4, 1},
};

}  // namespace

DosFiles::DosFiles(CriticalErrorPath& criticalErrors, CharacterDevices& devices,
                   uint16_t dosVersion)
    : criticalErrors_(criticalErrors), devices_(devices), dosVersion_(dosVersion) {
  transferArea_ = defaultArea_.data();
  handles_[0].kind = HandleKind::kStandardInput;
  handles_[0].access = 2;
  handles_[1].kind = HandleKind::kStandardOutput;
  handles_[1].access = 2;
  const names::Device standardDevices[] = {names::Device::kCon, names::Device::kAux,
                                           names::Device::kPrn};
  for (uint16_t i = 2; i < 5; ++i) {
    handles_[i].kind = HandleKind::kDevice;
    handles_[i].device = standardDevices[i - 2];
    handles_[i].access = 2;
  }
  for (Handle& handle : handles_) handle.drive = currentDrive_;
}

DosFiles::~DosFiles() {
  // A machine that goes away without its program ending still leaves the
  // data it was given on the drive.
  for (auto& open : files_) open->file->Flush();
}

void DosFiles::Mount(uint8_t number, std::unique_ptr<drives::Drive> drive) {
  number %= 26;
  drives_[number].drive = std::move(drive);
  driveCount_ = std::max<uint8_t>(driveCount_, static_cast<uint8_t>(number + 1));
  if (mounted_) return;
  mounted_ = true;
  currentDrive_ = number;
  for (Handle& handle : handles_) handle.drive = number;
}

int DosFiles::OpenProgramHandles() const {
  return static_cast<int>(
      std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.program; }));
}

void DosFiles::CloseAllAtExit() {
  for (Handle& handle : handles_) {
    if (!handle.program) continue;
    if (handle.open != nullptr) {
      drives::DriveFile& file = *handle.open->file;
      if (drives_[handle.drive].drive->WriteProtected()) file.Discard();
      if (handle.wrote && file.Unsynced()) file.Sync();
      file.Flush();
      file.TakePendingFault();
      Release(handle.open);
    }
    handle = Handle{};
  }
  CarryOutDeletes(std::nullopt);
  for (Drive& drive : drives_) {
    if (drive.drive) drive.drive->ProgramEnded();
  }
}

// --- Shared helpers -------------------------------------------------------

platform::DosAnswer DosFiles::Fail(DosError error) {
  SetExtendedError(error);
  return platform::DosAnswer{true, platform::Code(error)};
}

platform::DosAnswer DosFiles::FailCritical(CriticalError code) {
  SetExtendedError(platform::FailedCriticalError(code));
  return platform::DosAnswer{true, platform::Code(DosError::kFailOnInt24)};
}

platform::DosAnswer DosFiles::FailDrive(const drives::DriveStatus& status, bool write, Area area) {
  if (!status.fault) {
    if (status.error == DosError::kSharingViolation || status.error == DosError::kLockViolation) {
      return Refuse(DosError::kAccessDenied, status.error);
    }
    return Fail(status.error);
  }
  // The drive cannot go on without what it failed to reach: whatever the
  // handler answers but abort, the call fails.
  RaiseCritical(*status.fault, write, area, false);
  return FailCritical(*status.fault);
}

platform::DosAnswer DosFiles::Refuse(DosError error, DosError extended) {
  SetExtendedError(extended != DosError::kNone ? extended : error);
  return platform::DosAnswer{true, platform::Code(error)};
}

void DosFiles::SetExtendedError(DosError code) {
  lastError_ = platform::dos::ExtendedError{platform::Code(code), 13, 4, 1};
  for (const ErrorTraits& traits : kErrorTraits) {
    if (traits.code == code) {
      lastError_ = platform::dos::ExtendedError{platform::Code(code), traits.errorClass,
                                                traits.action, traits.locus};
    }
  }
}

DosFiles::Action DosFiles::RaiseCritical(CriticalError code, bool write, Area area,
                                         bool characterDevice) {
  // 59h inside the handler already tells the fault.
  SetExtendedError(platform::FailedCriticalError(code));
  uint8_t ah = characterDevice ? 0x80 : static_cast<uint8_t>(static_cast<uint8_t>(area) << 1);
  if (write) ah |= 0x01;
  // DOS 3.1 and later tell which actions the handler may answer: fail,
  // retry and ignore.
  if (dosVersion_ >= 0x030A) ah |= 0x38;
  const uint16_t attributes = characterDevice ? kCharacterDeviceAttributes : kBlockDeviceAttributes;
  const uint8_t action = criticalErrors_.Raise(ah, platform::Code(code), attributes);
  if (action == static_cast<uint8_t>(Action::kAbort)) {
    // DOS ends the program the way Ctrl-Break does.
    throw ProcessExit{0, false};
  }
  if (action > static_cast<uint8_t>(Action::kFail)) return Action::kFail;
  return static_cast<Action>(action);
}

std::optional<platform::DosAnswer> DosFiles::MeetCriticalError(CriticalError code, bool write,
                                                               bool characterDevice) {
  if (RaiseCritical(code, write, Area::kData, characterDevice) == Action::kFail) {
    return FailCritical(code);
  }
  return std::nullopt;
}

bool DosFiles::MeetWriteProtect(Area area, bool& failed) {
  // A handler that keeps answering retry meets the same protected disk; DOS
  // would ask for ever, the emulation gives up after a while.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const Action action = RaiseCritical(CriticalError::kWriteProtect, true, area, false);
    if (action == Action::kRetry) continue;
    failed = action == Action::kFail;
    return false;
  }
  failed = true;
  return false;
}

bool DosFiles::ReportPendingFault(Handle& handle, CriticalError& code) {
  if (handle.open == nullptr || handle.access == 0) return true;
  if (!handle.open->file->MayHavePendingFault()) return true;
  const std::optional<CriticalError> fault = handle.open->file->TakePendingFault();
  if (!fault) return true;
  // Data of earlier calls could not be written out: DOS meets that as a
  // fault on the disk while it empties its buffers.
  code = *fault;
  return RaiseCritical(*fault, true, Area::kData, false) != Action::kFail;
}

std::optional<uint16_t> DosFiles::FreeSlot() const {
  for (uint16_t i = 0; i < kHandleCount; ++i) {
    if (!IsOpenSlot(i)) return i;
  }
  return std::nullopt;
}

DosFiles::SystemFile* DosFiles::Hold(uint8_t drive, std::unique_ptr<drives::DriveFile> file) {
  auto open = std::make_unique<SystemFile>();
  open->drive = drive;
  open->file = std::move(file);
  open->references = 1;
  files_.push_back(std::move(open));
  return files_.back().get();
}

void DosFiles::Release(SystemFile* open) {
  if (open == nullptr || --open->references > 0) return;
  open->file->Flush();
  std::erase_if(files_,
                [open](const std::unique_ptr<SystemFile>& held) { return held.get() == open; });
}

// --- Drive functions ------------------------------------------------------

platform::DosAnswer DosFiles::GetCurrentDirectory(uint8_t drive, char* buffer) {
  const unsigned number = drive == 0 ? currentDrive_ : drive - 1u;
  if (number >= drives_.size() || !drives_[number].drive) return Fail(DosError::kInvalidDrive);
  std::string text;
  for (const dos::DosName& name : drives_[number].currentDirectory) {
    if (!text.empty()) text += '\\';
    text += name.Text();
  }
  if (text.size() > 63) text.resize(63);
  std::copy(text.c_str(), text.c_str() + text.size() + 1, buffer);
  return Succeed(0x0100);
}

uint8_t DosFiles::GetCurrentDrive() {
  return currentDrive_;
}

uint8_t DosFiles::SelectDisk(uint8_t drive) {
  if (drive < drives_.size() && drives_[drive].drive) currentDrive_ = drive;
  return driveCount_;
}

void DosFiles::SetDiskTransferArea(uint8_t* area) {
  transferArea_ = area != nullptr ? area : defaultArea_.data();
}

void DosFiles::ResetDisk() {
  for (Handle& handle : handles_) {
    if (handle.open == nullptr || !handle.open->file->Dirty()) continue;
    bool failed = false;
    if (!PassWriteProtect(handle.drive, Area::kData, failed)) handle.open->file->Discard();
  }
  for (auto& open : files_) {
    drives::DriveFile& file = *open->file;
    file.Flush();
    if (const std::optional<CriticalError> fault = file.TakePendingFault()) {
      RaiseCritical(*fault, true, Area::kData, false);
    }
    if (file.Unsynced()) file.Sync();
  }
}

platform::dos::ExtendedError DosFiles::GetExtendedError() {
  return lastError_;
}

}  // namespace pc
