#include "system/fault_table.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dos_error_codes.h"
#include "support/faults.h"

namespace vorla_test::system {
namespace {

using platform::CriticalError;
using platform::DosError;

constexpr uint16_t kFirstProgramHandle = 5;
constexpr uint16_t kStandardOutput = 1;

// What DOS answers a call with, as the table writes it: a refusal with its
// code (and the extended error 59h gives, none meaning the same code), or a
// short write of nothing or of all but the last byte.
enum class Written { kNothing, kAllButOne };

struct DosAnswer {
  pc::FaultKind kind = pc::FaultKind::kDosError;
  DosError code = DosError::kNone;
  DosError extended = DosError::kNone;
  Written written = Written::kNothing;

  constexpr bool operator==(const DosAnswer&) const = default;
};

constexpr DosAnswer Refused(DosError code, DosError extended = DosError::kNone) {
  return {pc::FaultKind::kDosError, code, extended, Written::kNothing};
}

constexpr DosAnswer Short(Written written) {
  return {pc::FaultKind::kShortWrite, DosError::kNone, DosError::kNone, written};
}

// The DOS versions a row holds for.
enum class Dos { kAny, k2, k3AndLater };

// The program carries on as if the call had succeeded (a console write
// without the byte it lost).
constexpr std::optional<int> kCarriesOn = std::nullopt;

struct Row {
  Step step = Step::kNotSwept;
  DosAnswer answer;
  Dos dos = Dos::kAny;
  std::optional<int> error;
};

// Every refusal and short write each step meets, from the DOS failure table
// of its function, and the error number it must raise. A sharing or lock
// violation is told apart from plain access denied only where DOS 3 and later
// answer 59h; DOS 2 has no extended error.
constexpr Row kTable[] = {
    // 4400h: an answer taken for a disk file.
    {Step::kDeviceInfo, Refused(DosError::kInvalidHandle), Dos::kAny, kCarriesOn},

    {Step::kOpenInput, Refused(DosError::kFileNotFound), Dos::kAny, 53},
    {Step::kOpenInput, Refused(DosError::kPathNotFound), Dos::kAny, 76},
    {Step::kOpenInput, Refused(DosError::kTooManyOpenFiles), Dos::kAny, 53},
    {Step::kOpenInput, Refused(DosError::kAccessDenied), Dos::kAny, 75},
    {Step::kOpenInput, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k2, 75},
    {Step::kOpenInput, Refused(DosError::kAccessDenied, DosError::kSharingViolation),
     Dos::k3AndLater, 70},
    {Step::kOpenInput, Refused(DosError::kAccessDenied, DosError::kLockViolation), Dos::k2, 75},
    {Step::kOpenInput, Refused(DosError::kAccessDenied, DosError::kLockViolation), Dos::k3AndLater,
     70},

    // A missing new file is created.
    {Step::kOpenOutput, Refused(DosError::kFileNotFound), Dos::kAny, kCarriesOn},
    {Step::kOpenOutput, Refused(DosError::kPathNotFound), Dos::kAny, 76},
    {Step::kOpenOutput, Refused(DosError::kTooManyOpenFiles), Dos::kAny, 67},
    {Step::kOpenOutput, Refused(DosError::kAccessDenied), Dos::kAny, 75},
    {Step::kOpenOutput, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k2, 75},
    {Step::kOpenOutput, Refused(DosError::kAccessDenied, DosError::kSharingViolation),
     Dos::k3AndLater, 70},
    {Step::kOpenOutput, Refused(DosError::kAccessDenied, DosError::kLockViolation), Dos::k2, 75},
    {Step::kOpenOutput, Refused(DosError::kAccessDenied, DosError::kLockViolation), Dos::k3AndLater,
     70},

    {Step::kCreate, Refused(DosError::kFileNotFound), Dos::kAny, 53},
    {Step::kCreate, Refused(DosError::kPathNotFound), Dos::kAny, 67},
    {Step::kCreate, Refused(DosError::kTooManyOpenFiles), Dos::kAny, 67},
    // Access denied is a full directory under DOS 2, and under DOS 3 and
    // later only when 59h says no entry could be made.
    {Step::kCreate, Refused(DosError::kAccessDenied), Dos::k2, 67},
    {Step::kCreate, Refused(DosError::kAccessDenied), Dos::k3AndLater, 75},
    {Step::kCreate, Refused(DosError::kAccessDenied, DosError::kCannotMakeEntry), Dos::kAny, 67},

    // The close of the handle 3Ch gave: its answer is not examined.
    {Step::kCloseCreated, Refused(DosError::kInvalidHandle), Dos::kAny, kCarriesOn},
    {Step::kCloseCreated, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::kAny,
     kCarriesOn},

    {Step::kReopenOutput, Refused(DosError::kFileNotFound), Dos::kAny, 53},
    {Step::kReopenOutput, Refused(DosError::kPathNotFound), Dos::kAny, 67},
    {Step::kReopenOutput, Refused(DosError::kTooManyOpenFiles), Dos::kAny, 67},
    {Step::kReopenOutput, Refused(DosError::kAccessDenied), Dos::kAny, 75},
    {Step::kReopenOutput, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k2,
     75},
    {Step::kReopenOutput, Refused(DosError::kAccessDenied, DosError::kSharingViolation),
     Dos::k3AndLater, 70},
    {Step::kReopenOutput, Refused(DosError::kAccessDenied, DosError::kLockViolation), Dos::k2, 75},
    {Step::kReopenOutput, Refused(DosError::kAccessDenied, DosError::kLockViolation),
     Dos::k3AndLater, 70},

    {Step::kClose, Refused(DosError::kInvalidHandle), Dos::kAny, 75},
    {Step::kClose, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k2, 75},
    {Step::kClose, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k3AndLater,
     70},

    {Step::kRead, Refused(DosError::kAccessDenied), Dos::kAny, 75},
    {Step::kRead, Refused(DosError::kAccessDenied, DosError::kLockViolation), Dos::k2, 75},
    {Step::kRead, Refused(DosError::kAccessDenied, DosError::kLockViolation), Dos::k3AndLater, 70},
    {Step::kRead, Refused(DosError::kInvalidHandle), Dos::kAny, 75},

    {Step::kTruncate, Refused(DosError::kAccessDenied), Dos::kAny, 75},
    {Step::kTruncate, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k2, 75},
    {Step::kTruncate, Refused(DosError::kAccessDenied, DosError::kSharingViolation),
     Dos::k3AndLater, 70},
    {Step::kTruncate, Refused(DosError::kInvalidHandle), Dos::kAny, 75},

    {Step::kWrite, Refused(DosError::kAccessDenied), Dos::kAny, 75},
    {Step::kWrite, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k2, 75},
    {Step::kWrite, Refused(DosError::kAccessDenied, DosError::kSharingViolation), Dos::k3AndLater,
     70},
    {Step::kWrite, Refused(DosError::kInvalidHandle), Dos::kAny, 75},
    // A short write is a full disk.
    {Step::kWrite, Short(Written::kNothing), Dos::kAny, 61},
    {Step::kWrite, Short(Written::kAllButOne), Dos::kAny, 61},

    {Step::kMoveToEnd, Refused(DosError::kInvalidFunction), Dos::kAny, 63},
    {Step::kMoveToEnd, Refused(DosError::kInvalidHandle), Dos::kAny, 63},

    {Step::kFindFirst, Refused(DosError::kFileNotFound), Dos::kAny, 53},
    {Step::kFindFirst, Refused(DosError::kPathNotFound), Dos::kAny, 53},
    {Step::kFindFirst, Refused(DosError::kNoMoreFiles), Dos::kAny, 53},

    {Step::kDelete, Refused(DosError::kFileNotFound), Dos::kAny, 53},
    {Step::kDelete, Refused(DosError::kPathNotFound), Dos::kAny, 53},
    {Step::kDelete, Refused(DosError::kAccessDenied), Dos::kAny, 75},

    // No more files: the deletion is complete.
    {Step::kFindNext, Refused(DosError::kNoMoreFiles), Dos::kAny, kCarriesOn},

    {Step::kRename, Refused(DosError::kFileNotFound), Dos::kAny, 53},
    {Step::kRename, Refused(DosError::kPathNotFound), Dos::kAny, 76},
    {Step::kRename, Refused(DosError::kAccessDenied), Dos::kAny, 58},
    {Step::kRename, Refused(DosError::kNotSameDevice), Dos::kAny, 74},
    {Step::kRename, Refused(DosError::kNoMoreFiles), Dos::kAny, 5},

    // The console does not report a refused or short write: the byte is lost.
    {Step::kConsoleWrite, Refused(DosError::kAccessDenied), Dos::kAny, kCarriesOn},
    {Step::kConsoleWrite, Short(Written::kNothing), Dos::kAny, kCarriesOn},
};

// The critical errors of a disk, met by every step that reaches the disk,
// and the error number each raises whatever the step (the handler answers
// fail).
struct CriticalRow {
  CriticalError code;
  const char* name;
  int error;
};

constexpr CriticalRow kCriticalTable[] = {
    {CriticalError::kWriteProtect, "write-protect", 70},
    {CriticalError::kDriveNotReady, "drive not ready", 71},
    {CriticalError::kWriteFault, "write fault", 25},
    {CriticalError::kGeneralFailure, "general failure", 57},
};

// The steps answered from DOS's memory: they can meet neither a refusal nor
// a disk fault, or, for 4400h, no disk fault.
bool ReachesTheDisk(Step step) {
  switch (step) {
    case Step::kNotSwept:
    case Step::kCurrentDrive:
    case Step::kTransferArea:
    case Step::kSelectDisk:
    case Step::kDeviceInfo:
      return false;
    default:
      return true;
  }
}

bool HoldsFor(Dos dos, uint8_t dosMajor) {
  switch (dos) {
    case Dos::kAny:
      return true;
    case Dos::k2:
      return dosMajor < 3;
    case Dos::k3AndLater:
      return dosMajor >= 3;
  }
  return false;
}

pc::Fault FaultOf(const DosAnswer& answer, const pc::DosCall& call) {
  if (answer.kind == pc::FaultKind::kShortWrite) {
    return vorla_test::ShortWrite(
        answer.written == Written::kNothing ? 0 : static_cast<uint16_t>(call.count - 1));
  }
  return vorla_test::DosError(answer.code, answer.extended);
}

std::string LabelOf(const pc::Fault& fault) {
  if (fault.kind == pc::FaultKind::kCriticalError) {
    return "critical error " + std::to_string(fault.criticalCode);
  }
  if (fault.kind == pc::FaultKind::kShortWrite) {
    return "short write of " + std::to_string(fault.bytesWritten);
  }
  std::string label = "DOS error " + std::to_string(fault.dosError);
  if (fault.extendedError != 0) label += " (extended " + std::to_string(fault.extendedError) + ")";
  return label;
}

// The table's answer a fault was made from; the short write's count is
// told by whether any byte was written.
bool Matches(const DosAnswer& answer, const pc::Fault& fault) {
  if (answer.kind != fault.kind) return false;
  if (fault.kind == pc::FaultKind::kShortWrite) {
    return (answer.written == Written::kNothing) == (fault.bytesWritten == 0);
  }
  return platform::Code(answer.code) == fault.dosError &&
         platform::Code(answer.extended) == fault.extendedError;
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
  if (!ReachesTheDisk(step) && step != Step::kDeviceInfo) return answers;
  for (const Row& row : kTable) {
    if (row.step != step) continue;
    const pc::Fault fault = FaultOf(row.answer, call);
    bool listed = false;  // a row of another DOS version gave it already
    for (const Answer& answer : answers) listed = listed || Matches(row.answer, answer.fault);
    if (!listed) answers.push_back({fault, LabelOf(fault)});
  }
  if (!ReachesTheDisk(step)) return answers;
  for (const CriticalRow& row : kCriticalTable) {
    answers.push_back({vorla_test::Critical(row.code), std::string("critical error ") + row.name});
  }
  return answers;
}

std::optional<int> ExpectedError(Step step, const pc::Fault& fault, uint8_t dosMajor) {
  if (fault.kind == pc::FaultKind::kCriticalError) {
    for (const CriticalRow& row : kCriticalTable) {
      if (platform::Code(row.code) == fault.criticalCode) return row.error;
    }
  } else {
    for (const Row& row : kTable) {
      if (row.step == step && Matches(row.answer, fault) && HoldsFor(row.dos, dosMajor)) {
        return row.error;
      }
    }
  }
  // Only answers from AnswersFor are asked about: this is a gap in the table.
  std::fprintf(stderr, "fault table: no row for %s and %s under DOS %u\n", StepName(step),
               LabelOf(fault).c_str(), unsigned{dosMajor});
  std::abort();
}

}  // namespace vorla_test::system
