// The emulated DOS file services: set-up, the shared helpers (call record,
// answers, critical errors, faults) and the drive functions 47h, 19h, 0Eh,
// 1Ah, 0Dh and 59h.
#include "platform/pc/kernel/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc/machine/machine.h"

namespace pc {
namespace {

// The attribute word of the block device driver a disk error comes from,
// and of a character device.
constexpr uint16_t kBlockDeviceAttributes = 0x0842;
constexpr uint16_t kCharacterDeviceAttributes = 0x8000;

struct ErrorTraits {
  uint16_t code;
  uint8_t errorClass;
  uint8_t action;
  uint8_t locus;
};

// Class, suggested action and locus that 59h gives with each code.
constexpr ErrorTraits kErrorTraits[] = {
    {1, 7, 4, 1},   {2, 8, 3, 2},   {3, 8, 3, 2},  {4, 1, 4, 1},   {5, 3, 3, 2},   {6, 7, 4, 1},
    {8, 1, 4, 5},   {12, 7, 4, 1},  {15, 8, 3, 2}, {17, 13, 3, 2}, {18, 8, 3, 2},  {19, 11, 7, 2},
    {20, 4, 5, 1},  {21, 2, 7, 2},  {29, 5, 4, 2}, {30, 5, 4, 2},  {31, 13, 4, 1}, {32, 10, 2, 2},
    {33, 10, 2, 2}, {80, 12, 3, 2}, {82, 1, 4, 2}, {83, 13, 4, 1},
};

}  // namespace

DosFiles::DosFiles() {
  transferArea_ = defaultArea_.data();
}

DosFiles::~DosFiles() {
  // A machine that goes away without its program ending still leaves the
  // data it was given on the host.
  for (auto& file : files_) file->Flush();
}

void DosFiles::Configure(const MachineConfig& config) {
  for (const DriveMapping& mapping : config.drives) {
    const char letter = (mapping.letter >= 'a' && mapping.letter <= 'z')
                            ? static_cast<char>(mapping.letter - 'a' + 'A')
                            : mapping.letter;
    if (letter < 'A' || letter > 'Z') continue;
    Drive& drive = drives_[static_cast<size_t>(letter - 'A')];
    drive.present = true;
    drive.hostRoot = mapping.hostDirectory.string();
    drive.root = Fd(::open(drive.hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    driveCount_ = std::max<uint8_t>(driveCount_, static_cast<uint8_t>(letter - 'A' + 1));
  }
  if (!config.drives.empty()) {
    const char letter = config.drives.front().letter;
    firstDrive_ = static_cast<uint8_t>((letter >= 'a' ? letter - 'a' : letter - 'A') % 26);
  }
  currentDrive_ = firstDrive_;
  drives_[firstDrive_].freeBytes = config.freeBytes;
  drives_[firstDrive_].writeProtected = config.writeProtect;
  dosVersion_ = static_cast<uint16_t>(config.dosMajor << 8 | config.dosMinor);
  inputFd_ = config.inputFd;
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
  for (Handle& handle : handles_) handle.drive = firstDrive_;
}

int DosFiles::OpenProgramHandles() const {
  return static_cast<int>(
      std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.program; }));
}

void DosFiles::CloseAllAtExit() {
  const Call atExit{Current().calls.Calls().size()};
  for (Handle& handle : handles_) {
    if (!handle.program) continue;
    if (handle.file != nullptr) {
      if (drives_[handle.drive].writeProtected) handle.file->Discard();
      if (handle.wrote && handle.file->Unsynced()) SyncFile(atExit, *handle.file);
      handle.file->Flush();
      handle.file->TakePendingError();
      Release(handle.file);
    }
    handle = Handle{};
  }
}

// --- Shared helpers -------------------------------------------------------

DosFiles::Call DosFiles::Begin(uint16_t function, uint16_t handle, uint16_t count, const char* path,
                               uint16_t argument, const char* newPath) {
  CallLog& log = Current().calls;
  if (!log.Enabled()) return Call{CallLog::kNotRecorded};
  DosCall call;
  call.function = function;
  call.handle = handle;
  call.count = count;
  call.argument = argument;
  if (path != nullptr) call.path = path;
  if (newPath != nullptr) call.newPath = newPath;
  return Call{log.Record(std::move(call))};
}

platform::DosAnswer DosFiles::Succeed(Call call, uint16_t ax) {
  Current().calls.Answer(call.index, false, ax);
  return platform::DosAnswer{false, ax};
}

platform::DosAnswer DosFiles::Fail(Call call, uint16_t error, uint16_t extendedError) {
  SetExtendedError(extendedError != 0 ? extendedError : error);
  Current().calls.Answer(call.index, true, error);
  return platform::DosAnswer{true, error};
}

void DosFiles::SetExtendedError(uint16_t code) {
  lastError_ = ErrorInfo{code, 13, 4, 1};
  for (const ErrorTraits& traits : kErrorTraits) {
    if (traits.code == code) {
      lastError_ = ErrorInfo{code, traits.errorClass, traits.action, traits.locus};
    }
  }
}

DosFiles::Action DosFiles::RaiseCritical(uint8_t code, bool write, Area area,
                                         bool characterDevice) {
  // 59h inside the handler already tells the fault.
  SetExtendedError(ExtendedOfCritical(code));
  uint8_t ah = characterDevice ? 0x80 : static_cast<uint8_t>(static_cast<uint8_t>(area) << 1);
  if (write) ah |= 0x01;
  // DOS 3.1 and later tell which actions the handler may answer: fail,
  // retry and ignore.
  if (dosVersion_ >= 0x030A) ah |= 0x38;
  const uint16_t attributes = characterDevice ? kCharacterDeviceAttributes : kBlockDeviceAttributes;
  const uint8_t action = Current().RaiseCriticalError(ah, code, attributes);
  if (action == static_cast<uint8_t>(Action::kAbort)) {
    // DOS ends the program the way Ctrl-Break does.
    throw ProcessExit{0, false};
  }
  if (action > static_cast<uint8_t>(Action::kFail)) return Action::kFail;
  return static_cast<Action>(action);
}

bool DosFiles::PassWriteProtect(uint8_t drive, Area area, bool& failed) {
  if (!drives_[drive].writeProtected) return true;
  // A handler that keeps answering retry meets the same protected disk; DOS
  // would ask for ever, the emulation gives up after a while.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const Action action = RaiseCritical(0x00, true, area, false);
    if (action == Action::kRetry) continue;
    failed = action == Action::kFail;
    return false;
  }
  failed = true;
  return false;
}

bool DosFiles::FaultsArmed() {
  return Current().faults.Armed();
}

std::optional<platform::DosAnswer> DosFiles::ConsultArmedFaults(Call call, uint16_t function,
                                                                int handle, uint16_t* shortWrite,
                                                                bool write) {
  FaultPlan& plan = Current().faults;
  const std::optional<uint16_t> which =
      handle == kNoHandle ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(handle));
  const std::optional<Fault> fault = plan.Consult(function, which);
  if (!fault) return std::nullopt;
  switch (fault->kind) {
    case FaultKind::kDosError:
      return Fail(call, fault->dosError, fault->extendedError);
    case FaultKind::kShortWrite:
      if (shortWrite != nullptr) *shortWrite = fault->bytesWritten;
      return std::nullopt;
    case FaultKind::kCriticalError: {
      const Action action =
          RaiseCritical(fault->criticalCode, write, Area::kData, fault->characterDevice);
      if (action == Action::kFail) {
        return Fail(call, kFailOnCriticalError, ExtendedOfCritical(fault->criticalCode));
      }
      // Ignore (or a retry that finds the fault gone) lets the call go on.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool DosFiles::ReportPendingError(Handle& handle) {
  if (handle.file == nullptr || handle.access == 0) return true;
  if (handle.file->TakePendingError() == 0) return true;
  // Data of earlier calls could not be written out: DOS meets that as a
  // write fault on the disk while it empties its buffers.
  const Action action = RaiseCritical(0x0A, true, Area::kData, false);
  return action != Action::kFail;
}

DosFiles::Handle* DosFiles::Find(uint16_t handle) {
  if (handle >= kHandleCount || handles_[handle].kind == HandleKind::kFree) return nullptr;
  return &handles_[handle];
}

std::optional<uint16_t> DosFiles::FreeSlot() const {
  for (uint16_t i = 0; i < kHandleCount; ++i) {
    if (handles_[i].kind == HandleKind::kFree) return i;
  }
  return std::nullopt;
}

void DosFiles::Release(HostFile* file) {
  if (file == nullptr || --file->references > 0) return;
  file->Flush();
  std::erase_if(files_,
                [file](const std::unique_ptr<HostFile>& held) { return held.get() == file; });
}

void DosFiles::SyncDirectory(Call call, const HostDirectory& directory) {
  // A directory that cannot be synced (some file systems refuse) keeps the
  // change the host already made; there is nothing better to do.
  ::fsync(directory.fd.Get());
  syncs_.push_back(HostSync{HostSync::Kind::kDirectory, directory.hostPath, call.index});
}

int DosFiles::SyncFile(Call call, HostFile& file) {
  const int error = file.Sync();
  syncs_.push_back(HostSync{HostSync::Kind::kFileData, file.HostPath(), call.index});
  return error;
}

void DosFiles::GiveBack(uint8_t drive, uint64_t bytes) {
  if (drives_[drive].freeBytes) *drives_[drive].freeBytes += bytes;
}

// --- Drive functions ------------------------------------------------------

platform::DosAnswer DosFiles::GetCurrentDirectory(uint8_t drive, char* buffer) {
  const Call call = Begin(0x47, 0, 0, nullptr, drive);
  if (auto answer = ConsultFaults(call, 0x47, kNoHandle)) return *answer;
  const unsigned number = drive == 0 ? currentDrive_ : drive - 1u;
  if (number >= drives_.size() || !drives_[number].present) return Fail(call, 15);
  std::string text;
  for (const names::DosName& name : drives_[number].currentDirectory) {
    if (!text.empty()) text += '\\';
    text += name.Text();
  }
  if (text.size() > 63) text.resize(63);
  __builtin_memcpy(buffer, text.c_str(), text.size() + 1);
  return Succeed(call, 0x0100);
}

uint8_t DosFiles::GetCurrentDrive() {
  const Call call = Begin(0x19);
  ConsultFaults(call, 0x19, kNoHandle);
  Succeed(call, currentDrive_);
  return currentDrive_;
}

uint8_t DosFiles::SelectDisk(uint8_t drive) {
  const Call call = Begin(0x0E, 0, 0, nullptr, drive);
  ConsultFaults(call, 0x0E, kNoHandle);
  if (drive < drives_.size() && drives_[drive].present) currentDrive_ = drive;
  Succeed(call, driveCount_);
  return driveCount_;
}

void DosFiles::SetDiskTransferArea(uint8_t* area) {
  const Call call = Begin(0x1A);
  ConsultFaults(call, 0x1A, kNoHandle);
  transferArea_ = area != nullptr ? area : defaultArea_.data();
  Succeed(call, 0);
}

void DosFiles::ResetDisk() {
  const Call call = Begin(0x0D);
  ConsultFaults(call, 0x0D, kNoHandle, nullptr, true);
  for (Handle& handle : handles_) {
    if (handle.file == nullptr || !handle.file->Dirty()) continue;
    bool failed = false;
    if (!PassWriteProtect(handle.drive, Area::kData, failed)) handle.file->Discard();
  }
  for (auto& file : files_) {
    file->Flush();
    if (file->TakePendingError() != 0) RaiseCritical(0x0A, true, Area::kData, false);
    if (file->Unsynced()) SyncFile(call, *file);
  }
  Succeed(call, 0);
}

DosFiles::ErrorInfo DosFiles::GetExtendedError() {
  const Call call = Begin(0x59);
  Succeed(call, lastError_.code);
  return lastError_;
}

}  // namespace pc
