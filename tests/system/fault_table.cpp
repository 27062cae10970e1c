#include "system/fault_table.h"

namespace reliability {
namespace {

constexpr uint16_t kFirstProgramHandle = 5;
constexpr uint16_t kStandardOutput = 1;

// Extended errors function 59h may give with a refusal.
constexpr uint16_t kSharingViolation = 0x20;
constexpr uint16_t kLockViolation = 0x21;
constexpr uint16_t kCannotMakeEntry = 0x52;

Answer DosError(uint16_t code, uint16_t extended = 0) {
  Answer answer;
  answer.fault.kind = pc::FaultKind::kDosError;
  answer.fault.dosError = code;
  answer.fault.extendedError = extended;
  answer.label = "DOS error " + std::to_string(code);
  if (extended != 0) answer.label += " (extended " + std::to_string(extended) + ")";
  return answer;
}

Answer ShortWrite(uint16_t bytes) {
  Answer answer;
  answer.fault.kind = pc::FaultKind::kShortWrite;
  answer.fault.bytesWritten = bytes;
  answer.label = "short write of " + std::to_string(bytes);
  return answer;
}

Answer Critical(uint8_t code, const char* what) {
  Answer answer;
  answer.fault.kind = pc::FaultKind::kCriticalError;
  answer.fault.criticalCode = code;
  answer.label = std::string("critical error ") + what;
  return answer;
}

void AddCriticalErrors(std::vector<Answer>& answers) {
  answers.push_back(Critical(0x00, "write-protect"));
  answers.push_back(Critical(0x02, "drive not ready"));
  answers.push_back(Critical(0x0A, "write fault"));
  answers.push_back(Critical(0x0C, "general failure"));
}

// A refused read, write or close: 70 for a sharing or lock violation that
// DOS 3 and later tell through 59h, otherwise 75.
int SharingOrAccess(const pc::Fault& fault, uint8_t dosMajor) {
  const uint16_t extended = fault.extendedError != 0 ? fault.extendedError : fault.dosError;
  const bool sharing = extended == kSharingViolation || extended == kLockViolation;
  return dosMajor >= 3 && sharing ? 70 : 75;
}

// The hardware-failure table, for a disk.
int CriticalErrorNumber(uint8_t code) {
  switch (code) {
    case 0x00:
      return 70;
    case 0x01:
      return 68;
    case 0x02:
      return 71;
    case 0x07:
      return 72;
    case 0x09:
      return 27;
    case 0x0A:
      return 25;
    default:
      return 57;
  }
}

}  // namespace

const char* StepName(Step step) {
  switch (step) {
    case Step::kNotSwept:
      return "not swept";
    case Step::kCurrentDrive:
      return "get current drive (19h)";
    case Step::kTransferArea:
      return "set transfer area (1Ah)";
    case Step::kOpenInput:
      return "open for reading (3Dh)";
    case Step::kOpenOutput:
      return "open for writing (3Dh)";
    case Step::kCreate:
      return "create (3Ch)";
    case Step::kCloseCreated:
      return "close the created file (3Eh)";
    case Step::kReopenOutput:
      return "second open for writing (3Dh)";
    case Step::kDeviceInfo:
      return "device information (4400h)";
    case Step::kRead:
      return "read (3Fh)";
    case Step::kTruncate:
      return "zero-count write (40h)";
    case Step::kWrite:
      return "write (40h)";
    case Step::kMoveToEnd:
      return "move to the end (42h)";
    case Step::kClose:
      return "close (3Eh)";
    case Step::kFindFirst:
      return "find first (4Eh)";
    case Step::kDelete:
      return "delete (41h)";
    case Step::kFindNext:
      return "find next (4Fh)";
    case Step::kRename:
      return "rename (56h)";
    case Step::kDiskReset:
      return "disk reset (0Dh)";
    case Step::kSelectDisk:
      return "select disk (0Eh)";
    case Step::kConsoleWrite:
      return "console write (40h)";
  }
  return "?";
}

bool TakesHandle(uint16_t function) {
  switch (function) {
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x4400:
    case 0x4401:
      return true;
    default:
      return false;
  }
}

Step ClassifyCall(const std::vector<pc::DosCall>& calls, size_t index) {
  const pc::DosCall& call = calls[index];
  if (call.function == 0x40 && call.handle == kStandardOutput) return Step::kConsoleWrite;
  if (TakesHandle(call.function) && call.handle < kFirstProgramHandle) return Step::kNotSwept;
  switch (call.function) {
    case 0x19:
      return Step::kCurrentDrive;
    case 0x1A:
      return Step::kTransferArea;
    case 0x3C:
      return Step::kCreate;
    case 0x3D: {
      if (call.argument == 0) return Step::kOpenInput;
      for (size_t i = 0; i < index; ++i) {
        if (calls[i].function == 0x3C) return Step::kReopenOutput;
      }
      return Step::kOpenOutput;
    }
    case 0x3E:
      if (index > 0 && calls[index - 1].function == 0x3C && !calls[index - 1].carry &&
          calls[index - 1].ax == call.handle) {
        return Step::kCloseCreated;
      }
      return Step::kClose;
    case 0x3F:
      return Step::kRead;
    case 0x40:
      return call.count == 0 ? Step::kTruncate : Step::kWrite;
    case 0x42:
      return Step::kMoveToEnd;
    case 0x4400:
      return Step::kDeviceInfo;
    case 0x4E:
      return Step::kFindFirst;
    case 0x41:
      return Step::kDelete;
    case 0x4F:
      return Step::kFindNext;
    case 0x56:
      return Step::kRename;
    case 0x0D:
      return Step::kDiskReset;
    case 0x0E:
      return Step::kSelectDisk;
    default:
      return Step::kNotSwept;
  }
}

std::vector<Answer> AnswersFor(Step step, const pc::DosCall& call) {
  std::vector<Answer> answers;
  switch (step) {
    case Step::kNotSwept:
    case Step::kCurrentDrive:
    case Step::kTransferArea:
    case Step::kSelectDisk:
      // These answer from DOS's memory: they can meet neither a refusal nor
      // a disk fault.
      return answers;
    case Step::kDeviceInfo:
      answers.push_back(DosError(6));
      return answers;
    case Step::kOpenInput:
    case Step::kOpenOutput:
    case Step::kReopenOutput:
      for (const uint16_t code : {2, 3, 4}) answers.push_back(DosError(code));
      answers.push_back(DosError(5));
      answers.push_back(DosError(5, kSharingViolation));
      answers.push_back(DosError(5, kLockViolation));
      break;
    case Step::kCreate:
      for (const uint16_t code : {2, 3, 4}) answers.push_back(DosError(code));
      answers.push_back(DosError(5));
      answers.push_back(DosError(5, kCannotMakeEntry));
      break;
    case Step::kCloseCreated:
    case Step::kClose:
      answers.push_back(DosError(6));
      answers.push_back(DosError(5, kSharingViolation));
      break;
    case Step::kRead:
      answers.push_back(DosError(5));
      answers.push_back(DosError(5, kLockViolation));
      answers.push_back(DosError(6));
      break;
    case Step::kTruncate:
    case Step::kWrite:
      answers.push_back(DosError(5));
      answers.push_back(DosError(5, kSharingViolation));
      answers.push_back(DosError(6));
      if (step == Step::kWrite) {
        answers.push_back(ShortWrite(0));
        answers.push_back(ShortWrite(static_cast<uint16_t>(call.count - 1)));
      }
      break;
    case Step::kMoveToEnd:
      answers.push_back(DosError(1));
      answers.push_back(DosError(6));
      break;
    case Step::kFindFirst:
      for (const uint16_t code : {2, 3, 18}) answers.push_back(DosError(code));
      break;
    case Step::kDelete:
      for (const uint16_t code : {2, 3, 5}) answers.push_back(DosError(code));
      break;
    case Step::kFindNext:
      answers.push_back(DosError(18));
      break;
    case Step::kRename:
      for (const uint16_t code : {2, 3, 5, 17, 18}) answers.push_back(DosError(code));
      break;
    case Step::kDiskReset:
      break;
    case Step::kConsoleWrite:
      answers.push_back(DosError(5));
      answers.push_back(ShortWrite(0));
      break;
  }
  AddCriticalErrors(answers);
  return answers;
}

std::optional<int> ExpectedError(Step step, const pc::Fault& fault, uint8_t dosMajor) {
  if (fault.kind == pc::FaultKind::kCriticalError) return CriticalErrorNumber(fault.criticalCode);
  // The console does not report a refused or short write: the byte is lost.
  if (step == Step::kConsoleWrite) return std::nullopt;
  if (fault.kind == pc::FaultKind::kShortWrite) return 61;  // the disk is full
  const uint16_t code = fault.dosError;
  switch (step) {
    case Step::kNotSwept:
    case Step::kCurrentDrive:
    case Step::kTransferArea:
    case Step::kSelectDisk:
    case Step::kDiskReset:
    case Step::kConsoleWrite:
      return std::nullopt;  // their answers are not examined
    case Step::kDeviceInfo:
      return std::nullopt;  // taken for a disk file
    case Step::kOpenInput:
      if (code == 3) return 76;
      if (code == 5) return SharingOrAccess(fault, dosMajor);
      return 53;
    case Step::kOpenOutput:
      if (code == 3) return 76;
      if (code == 5) return SharingOrAccess(fault, dosMajor);
      if (code == 2) return std::nullopt;  // the file is created
      return 67;
    case Step::kCreate:
      if (code == 5) {
        const uint16_t extended = fault.extendedError != 0 ? fault.extendedError : code;
        return dosMajor < 3 || extended == kCannotMakeEntry ? 67 : 75;
      }
      if (code == 2) return 53;
      return 67;
    case Step::kCloseCreated:
      return std::nullopt;  // its answer is not examined
    case Step::kReopenOutput:
      if (code == 5) return SharingOrAccess(fault, dosMajor);
      if (code == 2) return 53;
      return 67;
    case Step::kRead:
    case Step::kTruncate:
    case Step::kWrite:
    case Step::kClose:
      return SharingOrAccess(fault, dosMajor);
    case Step::kMoveToEnd:
      return 63;
    case Step::kFindFirst:
      return 53;
    case Step::kDelete:
      return code == 5 ? 75 : 53;
    case Step::kFindNext:
      return std::nullopt;  // no more files: the deletion is complete
    case Step::kRename:
      switch (code) {
        case 2:
          return 53;
        case 3:
          return 76;
        case 5:
          return 58;
        case 17:
          return 74;
        default:
          return 5;
      }
  }
  return std::nullopt;
}

}  // namespace reliability
