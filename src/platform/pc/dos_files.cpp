// The emulated DOS file services: set-up, the shared helpers (call record,
// answers, critical errors, faults) and the handle functions 3Eh, 3Fh, 40h,
// 42h, 4400h and 4401h.
#include "platform/pc/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc/machine.h"

namespace pc {
namespace {

// The attribute word of the block device driver a disk error comes from,
// and of a character device.
constexpr uint16_t kBlockDeviceAttributes = 0x0842;
constexpr uint16_t kCharacterDeviceAttributes = 0x8000;

constexpr uint16_t kFailOnCriticalError = 83;

// Extended error 13h + the critical-error code: 19 write-protected, 21 not
// ready, 29 write fault, 30 read fault, 31 general failure.
uint16_t ExtendedOfCritical(uint8_t code) {
  return static_cast<uint16_t>(0x13 + code);
}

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

// --- Handle functions -----------------------------------------------------

platform::DosAnswer DosFiles::Close(uint16_t number) {
  const Call call = Begin(0x3E, number);
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(call, 6);
  if (auto answer = ConsultFaults(call, 0x3E, number, nullptr, handle->wrote)) return *answer;
  if (HostFile* file = handle->file) {
    if (file->Dirty()) {
      bool failed = false;
      if (!PassWriteProtect(handle->drive, Area::kData, failed)) {
        if (failed) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x00));
        file->Discard();
      }
      file->Flush();
    }
    // A failed close keeps the handle, so that the failure is told once and
    // a second close gives the handle back.
    if (!ReportPendingError(*handle)) {
      return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
    }
    if (handle->wrote && file->Unsynced() && SyncFile(call, *file) != 0) {
      if (RaiseCritical(0x0A, true, Area::kData, false) == Action::kFail) {
        return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
      }
    }
    Release(file);
  }
  *handle = Handle{};
  return Succeed(call, 0);
}

platform::DosAnswer DosFiles::Read(uint16_t number, uint8_t* buffer, uint16_t count) {
  const Call call = Begin(0x3F, number, count);
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(call, 6);
  if (auto answer = ConsultFaults(call, 0x3F, number)) return *answer;
  if (handle->access == 1) return Fail(call, 5);
  switch (handle->kind) {
    case HandleKind::kStandardInput:
      return Succeed(call, ReadStandardInput(Current().stdio.InputIsConsole(), buffer, count));
    case HandleKind::kStandardOutput:
      return Succeed(
          call, Current().stdio.OutputIsConsole() ? ReadStandardInput(true, buffer, count) : 0);
    case HandleKind::kDevice:
      return Succeed(
          call, handle->device == names::Device::kCon ? ReadStandardInput(true, buffer, count) : 0);
    case HandleKind::kFree:
    case HandleKind::kFile:
      break;
  }
  if (handle->file == nullptr) return Succeed(call, 0);
  int64_t got = handle->file->ReadAt(handle->position, buffer, count);
  for (int attempt = 0; got < 0 && attempt < 64; ++attempt) {
    const Action action = RaiseCritical(0x0B, false, Area::kData, false);
    if (action == Action::kFail) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0B));
    if (action == Action::kIgnore) got = 0;
    if (action == Action::kRetry) got = handle->file->ReadAt(handle->position, buffer, count);
  }
  if (got < 0) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0B));
  handle->position += static_cast<uint32_t>(got);
  return Succeed(call, static_cast<uint16_t>(got));
}

platform::DosAnswer DosFiles::Write(uint16_t number, const uint8_t* data, uint16_t count) {
  const Call call = Begin(0x40, number, count);
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(call, 6);
  uint16_t allowed = count;  // a short-write fault makes it fewer
  if (auto answer = ConsultFaults(call, 0x40, number, &allowed, true)) return *answer;
  if (handle->access == 0) return Fail(call, 5);
  allowed = std::min(allowed, count);
  switch (handle->kind) {
    case HandleKind::kStandardInput:
      if (!Current().stdio.InputIsConsole()) return Fail(call, 5);
      WriteDevice(handles_[2], data, allowed);
      return Succeed(call, allowed);
    case HandleKind::kStandardOutput:
      Current().WriteStandardOutput(data, allowed);
      return Succeed(call, allowed);
    case HandleKind::kDevice:
      WriteDevice(*handle, data, allowed);
      return Succeed(call, allowed);
    case HandleKind::kFree:
    case HandleKind::kFile:
      break;
  }
  if (!ReportPendingError(*handle)) {
    return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
  }
  bool failed = false;
  if (!PassWriteProtect(handle->drive, Area::kData, failed) || handle->file == nullptr) {
    if (failed) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x00));
    // Ignored: the call completes as if the disk had taken the data.
    handle->position += allowed;
    return Succeed(call, allowed);
  }
  HostFile& file = *handle->file;
  Drive& drive = drives_[handle->drive];
  const uint64_t size = file.Size();
  handle->wrote = true;
  if (count == 0) {
    // DOS cuts (or extends) the file at the current position when asked to
    // write zero bytes.
    uint64_t newSize = handle->position;
    if (newSize > size && drive.freeBytes) {
      newSize = std::min<uint64_t>(newSize, size + *drive.freeBytes);
    }
    if (const int error = file.Truncate(newSize); error != 0) {
      if (RaiseCritical(0x0A, true, Area::kData, false) == Action::kFail) {
        return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
      }
      return Succeed(call, 0);
    }
    if (drive.freeBytes) {
      if (newSize < size) *drive.freeBytes += size - newSize;
      if (newSize > size) *drive.freeBytes -= newSize - size;
    }
    return Succeed(call, 0);
  }
  if (drive.freeBytes) {
    // A full disk takes what fits and answers the shorter count.
    const uint64_t limit = size + *drive.freeBytes;
    const uint64_t room = limit > handle->position ? limit - handle->position : 0;
    allowed = static_cast<uint16_t>(std::min<uint64_t>(allowed, room));
    const uint64_t end = uint64_t{handle->position} + allowed;
    if (end > size) *drive.freeBytes -= end - size;
  }
  if (allowed > 0) file.WriteAt(handle->position, data, allowed);
  handle->position += allowed;
  return Succeed(call, allowed);
}

DosFiles::Position DosFiles::MoveFilePointer(uint16_t number, uint8_t method, int32_t offset) {
  const Call call = Begin(0x42, number, 0, nullptr, method);
  const auto failed = [](platform::DosAnswer answer) {
    return Position{answer.carry, answer.ax, 0};
  };
  Handle* handle = Find(number);
  if (handle == nullptr) return failed(Fail(call, 6));
  if (auto answer = ConsultFaults(call, 0x42, number)) return failed(*answer);
  if (method > 2) return failed(Fail(call, 1));
  if (handle->kind != HandleKind::kFile) {
    Succeed(call, 0);
    return Position{};
  }
  if (handle->file != nullptr) {
    // A seek writes out what this file holds, so that a write failure is
    // told before the program moves on.
    handle->file->Flush();
    if (!ReportPendingError(*handle)) {
      return failed(Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A)));
    }
  }
  int64_t base = 0;
  if (method == 1) base = handle->position;
  if (method == 2) base = handle->file != nullptr ? static_cast<int64_t>(handle->file->Size()) : 0;
  // DOS keeps the pointer as an unsigned 32-bit number: a move before the
  // start wraps around and is not refused.
  handle->position = static_cast<uint32_t>(base + offset);
  Succeed(call, static_cast<uint16_t>(handle->position));
  return Position{false, static_cast<uint16_t>(handle->position),
                  static_cast<uint16_t>(handle->position >> 16)};
}

uint16_t DosFiles::DeviceInformation(const Handle& handle) const {
  const uint16_t raw = handle.raw ? 0x0020 : 0;
  // A disk file: its drive in bits 0-5, bit 6 while it has not been written.
  const auto fileWord = [&handle] {
    return static_cast<uint16_t>((handle.drive & 0x3F) | (handle.wrote ? 0 : 0x40));
  };
  switch (handle.kind) {
    case HandleKind::kStandardInput:
      return Current().stdio.InputIsConsole() ? (0x80D3 | raw) : fileWord();
    case HandleKind::kStandardOutput:
      return Current().stdio.OutputIsConsole() ? (0x80D3 | raw) : (handle.drive & 0x3F);
    case HandleKind::kDevice:
      switch (handle.device) {
        case names::Device::kCon:
          return 0x80D3 | raw;
        case names::Device::kNul:
          return 0x8084 | raw;
        case names::Device::kClock:
          return 0x8088 | raw;
        default:
          return 0x80C0 | raw;
      }
    case HandleKind::kFile:
    case HandleKind::kFree:
      break;
  }
  return fileWord();
}

DosFiles::Position DosFiles::GetDeviceInformation(uint16_t number) {
  const Call call = Begin(0x4400, number);
  Handle* handle = Find(number);
  if (handle == nullptr) {
    const platform::DosAnswer answer = Fail(call, 6);
    return Position{answer.carry, answer.ax, 0};
  }
  if (auto answer = ConsultFaults(call, 0x4400, number)) return Position{true, answer->ax, 0};
  const uint16_t information = DeviceInformation(*handle);
  Succeed(call, information);
  return Position{false, information, information};
}

platform::DosAnswer DosFiles::SetDeviceInformation(uint16_t number, uint16_t information) {
  const Call call = Begin(0x4401, number, 0, nullptr, information);
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(call, 6);
  if (auto answer = ConsultFaults(call, 0x4401, number)) return *answer;
  if ((information & 0xFF00) != 0 || (DeviceInformation(*handle) & 0x0080) == 0) {
    return Fail(call, 1);
  }
  handle->raw = (information & 0x0020) != 0;
  return Succeed(call, 0);
}

uint16_t DosFiles::ReadStandardInput(bool console, uint8_t* buffer, uint16_t count) {
  Machine& machine = Current();
  if (!console) {
    if (inputFd_ < 0) return 0;
    ssize_t got = 0;
    do {
      got = ::read(inputFd_, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<uint16_t>(got) : 0;
  }
  // The console gives one line as DOS's line input makes it: echoed, with
  // backspace, ended by CR LF.
  machine.stdio.Flush();
  machine.display.Refresh(false);
  uint16_t filled = 0;
  while (filled < count) {
    const uint8_t key = machine.stdio.ReadKey();
    if (key == 0) break;
    if (key == '\r' || key == '\n') {
      buffer[filled++] = '\r';
      if (filled < count) buffer[filled++] = '\n';
      machine.display.Teletype('\r');
      machine.display.Teletype('\n');
      break;
    }
    if (key == 0x08) {
      if (filled > 0) {
        --filled;
        for (const uint8_t echo : {uint8_t{0x08}, uint8_t{' '}, uint8_t{0x08}})
          machine.display.Teletype(echo);
      }
      continue;
    }
    buffer[filled++] = key;
    machine.display.Teletype(key);
  }
  return filled;
}

void DosFiles::WriteDevice(const Handle& handle, const uint8_t* data, uint16_t count) {
  if (handle.device != names::Device::kCon) return;  // the other devices take and drop it
  Machine& machine = Current();
  for (uint16_t i = 0; i < count; ++i) machine.display.Teletype(data[i]);
}

}  // namespace pc
