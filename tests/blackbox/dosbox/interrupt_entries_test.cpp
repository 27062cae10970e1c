// Runs on DOS (in DOSBox): the DOS backend's interrupt entries and its top
// level, driven the way DOS and the processor drive them. Writes one line per
// check to standard output and exits with the number of failed checks.
#include <cstdint>

#include "platform/dos_process.h"
#include "platform/program.h"
#include "platform/top_level.h"

extern "C" {
extern uint16_t vorlaDosCallSp;
extern uint16_t testRegistersKept;
extern uint16_t testAnswerAl;
extern uint16_t testDeviceHeader[];
// Absolute: how many paragraphs the data segment lies above the code's
// (exe.ld).
extern char vorlaDataParagraph[];
void TestRaiseCriticalError();
void TestDivideByZero();
void TestDivideByZeroOnOtherStack();
void TestOverflow();
}

namespace {

constexpr uint8_t kRetry = 1;  // an action the handler answers, told apart from AL on entry

struct Seen {
  int calls = 0;
  uint8_t ah = 0;
  uint16_t di = 0;
  uint16_t attributes = 0;
  bool ownSegments = false;  // SS, DS and ES held the program's data segment
  uint16_t sp = 0;
};

Seen criticalSeen;
Seen divideSeen;
Seen overflowSeen;
bool unwindFromCriticalError = false;
int failures = 0;

void Print(const char* text) {
  while (*text != '\0') platform::dos::DirectConsoleOutput(static_cast<uint8_t>(*text++));
}

void Check(bool ok, const char* what) {
  Print(ok ? "ok   " : "FAIL ");
  Print(what);
  Print("\r\n");
  if (!ok) ++failures;
}

void Record(Seen& seen) {
  uint16_t cs = 0;
  uint16_t ss = 0;
  uint16_t ds = 0;
  uint16_t es = 0;
  uint16_t sp = 0;
  asm volatile(
      "movw %%cs, %w0\n\tmovw %%ss, %w1\n\tmovw %%ds, %w2\n\tmovw %%es, %w3\n\tmovw %%sp, %w4"
      : "=r"(cs), "=r"(ss), "=r"(ds), "=r"(es), "=r"(sp));
  ++seen.calls;
  const auto dataSegment =
      static_cast<uint16_t>(cs + reinterpret_cast<uintptr_t>(vorlaDataParagraph));
  seen.ownSegments = ss == dataSegment && ds == dataSegment && es == dataSegment;
  seen.sp = sp;
}

void RaiseIgnored() {
  unwindFromCriticalError = false;
  TestRaiseCriticalError();
}

void RaiseAndUnwind() {
  unwindFromCriticalError = true;
  TestRaiseCriticalError();
}

void Nothing() {}

}  // namespace

namespace vorla {

uint8_t OnCriticalError(uint8_t ah, uint16_t di, uint16_t deviceAttributes) {
  Record(criticalSeen);
  criticalSeen.ah = ah;
  criticalSeen.di = di;
  criticalSeen.attributes = deviceAttributes;
  if (unwindFromCriticalError) {
    platform::dos::GetVersion();  // takes DOS out of its critical-error state
    platform::UnwindToTopLevel();
  }
  return kRetry;
}

void OnDivideError() {
  Record(divideSeen);
  platform::UnwindToTopLevel();
}

void OnOverflow() {
  Record(overflowSeen);
  platform::UnwindToTopLevel();
}

void RunProgram() {
  const platform::FarPointer oldDivide = platform::dos::GetVector(0x00);
  const platform::FarPointer oldOverflow = platform::dos::GetVector(0x04);
  const platform::FarPointer oldCritical = platform::dos::GetVector(0x24);
  platform::dos::SetVector(0x00, platform::DivideErrorEntry());
  platform::dos::SetVector(0x04, platform::OverflowEntry());
  platform::dos::SetVector(0x24, platform::CriticalErrorEntry());
  Check(platform::dos::GetVector(0x24) == platform::CriticalErrorEntry(),
        "vector 24h names the critical-error entry");

  volatile uint32_t canary = 0x5A5AA5A5u;
  Check(!platform::RunAtTopLevel(&RaiseIgnored), "an ignored critical error returns into DOS");
  Check(testAnswerAl == kRetry, "the handler's action reaches DOS in AL");
  Check(testRegistersKept == 1, "DOS gets every other register and its own stack back");
  Check(criticalSeen.calls == 1 && criticalSeen.ah == 0x1A && criticalSeen.di == 2,
        "the handler gets AH and DI as DOS set them");
  Check(criticalSeen.attributes == testDeviceHeader[2],
        "the handler gets the device header's attribute word from BP:SI");
  Check(criticalSeen.ownSegments, "the handler runs with SS, DS and ES the program's data segment");
  Check(criticalSeen.sp < vorlaDosCallSp - 100, "the handler's stack leaves DOS's room alone");

  Check(platform::RunAtTopLevel(&RaiseAndUnwind),
        "a critical-error handler that raises comes back to the top level");
  Check(criticalSeen.calls == 2 && criticalSeen.ownSegments, "... from the program's stack");

  Check(platform::RunAtTopLevel(&TestDivideByZero), "a divide error comes back to the top level");
  Check(divideSeen.calls == 1 && divideSeen.ownSegments, "... through the divide-error handler");
  Check(platform::RunAtTopLevel(&TestDivideByZeroOnOtherStack),
        "a divide error on foreign segments comes back to the top level");
  Check(divideSeen.calls == 2 && divideSeen.ownSegments, "... on the program's own stack");
  Check(platform::RunAtTopLevel(&TestOverflow), "an overflow trap comes back to the top level");
  Check(overflowSeen.calls == 1 && overflowSeen.ownSegments, "... through the overflow handler");
  Check(!platform::RunAtTopLevel(&Nothing), "a routine that returns answers false");
  Check(canary == 0x5A5AA5A5u, "the top level's frame survives every unwinding");
  Check(platform::dos::GetVersion().major >= 2, "DOS still answers afterwards");

  platform::dos::SetVector(0x00, oldDivide);
  platform::dos::SetVector(0x04, oldOverflow);
  platform::dos::SetVector(0x24, oldCritical);
  platform::dos::Terminate(static_cast<uint8_t>(failures));
}

}  // namespace vorla
