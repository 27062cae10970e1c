#include "frame/start_up.h"

#include "console/console.h"
#include "frame/frame_state.h"
#include "platform/dos_process.h"
#include "platform/program.h"
#include "platform/top_level.h"
#include "runtime/error_trap_state.h"
#include "runtime/string_space.h"
#include "textfile/channels.h"

namespace vorla {
namespace {

constexpr uint16_t kDataAreaParagraphs = 0x1000;  // 64 KB
constexpr uint16_t kStandardInput = 0;

// Grows or shrinks the program's block so that it covers the 64 KB data
// area, or to what DOS has, and answers how many bytes of the data segment
// the block covers. The block starts below the segment by paragraphsBelow.
uint32_t SizeDataArea() {
  const uint16_t below = platform::GetDataSegment().paragraphsBelow;
  uint32_t paragraphs = below + kDataAreaParagraphs;
  platform::dos::ResizeAnswer answer =
      platform::dos::ResizeProgramBlock(static_cast<uint16_t>(paragraphs));
  if (answer.carry) {
    paragraphs = answer.bx;
    platform::dos::ResizeProgramBlock(answer.bx);
  }
  return paragraphs > below ? (paragraphs - below) * 16u : 0;
}

// The string space is what the block leaves above the static data and below
// the stack, at most kStringSpaceMaxBytes.
void SetUpDataArea(uint32_t blockBytes) {
  const platform::DataSegment segment = platform::GetDataSegment();
  const uint32_t limit = blockBytes < 0x10000u ? blockBytes : 0x10000u;
  uint32_t capacity = 0;
  if (limit > uint32_t{segment.freeStartOffset} + platform::kStackBytes) {
    capacity = limit - segment.freeStartOffset - platform::kStackBytes;
  }
  if (capacity > kStringSpaceMaxBytes) capacity = kStringSpaceMaxBytes;
  SetUpStringSpace(segment.freeStart, static_cast<uint16_t>(capacity));
  ResetChannelList();
}

void TakeVectors() {
  frame::SavedVectors& saved = frame::State().vectors;
  saved.divideError = platform::dos::GetVector(0x00);
  saved.overflow = platform::dos::GetVector(0x04);
  saved.criticalError = platform::dos::GetVector(0x24);
  saved.taken = true;
  platform::dos::SetVector(0x00, platform::DivideErrorEntry());
  platform::dos::SetVector(0x04, platform::OverflowEntry());
  platform::dos::SetVector(0x24, platform::CriticalErrorEntry());
}

}  // namespace

void StartUp() {
  ResetErrorTrap();
  frame::ResetFrameState();
  ResetChannelList();
  const platform::dos::Version version = platform::dos::GetVersion();
  if (version.major < 2) platform::dos::TerminateOld();
  if (version.major == 2 && version.minor < 10) RaiseError(ErrorNumber::kOldDosVersion);

  const uint32_t blockBytes = SizeDataArea();
  TakeVectors();
  StartConsole();
  frame::State().consoleStarted = true;
  frame::State().inputRedirected = HandleRedirected(kStandardInput);

  SetUpDataArea(blockBytes);
}

}  // namespace vorla
