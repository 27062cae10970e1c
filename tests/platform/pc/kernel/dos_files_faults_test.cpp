// The file services under faults: a full disk, a write-protected disk, the
// fault plan, host failures behind the buffers, and what the services make
// durable and record.
#include <signal.h>
#include <sys/resource.h>

#include "dos_files_rig.h"
#include "platform/tuning.h"

namespace vorla_test::kernel {
namespace {

using platform::Code;
using platform::CriticalError;
using platform::DosError;
using platform::dos::Close;
using platform::dos::Create;
using platform::dos::Delete;
using platform::dos::Open;
using platform::dos::Rename;

struct CriticalSeen {
  uint8_t ah = 0;
  uint16_t di = 0;
  uint16_t attributes = 0;
};

// Writes 512-byte blocks on handle, at most 1000, with the host refusing a
// file past 64 KB, until a write fails or comes up short; answers its answer
// and counts the writes in writes.
platform::DosAnswer WriteUntilTheHostRefuses(uint16_t handle, int& writes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = rlim_t{64} * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const std::string block(512, 'y');
  platform::DosAnswer answer{};
  writes = 0;
  while (writes < 1000) {
    answer = platform::dos::Write(handle, reinterpret_cast<const uint8_t*>(block.data()), 512);
    ++writes;
    if (answer.carry || answer.ax != 512) break;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  return answer;
}

class DosFaultsTest : public DosFilesTest {
 protected:
  // A vector-24h handler that notes each critical error and answers action.
  void AnswerCriticalErrors(uint8_t action) {
    M().criticalErrorStandIn = [this, action](uint8_t ah, uint16_t di, uint16_t attributes) {
      seen_.push_back(CriticalSeen{ah, di, attributes});
      return action;
    };
  }
  std::vector<uint16_t> Functions() {
    std::vector<uint16_t> functions;
    for (const pc::DosCall& call : Log()) functions.push_back(call.function);
    return functions;
  }
  std::vector<CriticalSeen> seen_;
};

TEST_F(DosFaultsTest, FullDiskWritesWhatFits) {
  Boot([](pc::MachineConfig& config) { config.freeBytes = 1000; });
  const uint16_t handle = MustCreate("BIG.DAT");
  const std::string block(600, 'x');
  EXPECT_EQ(WriteText(handle, block), 600);
  EXPECT_EQ(WriteText(handle, block), 400);  // carry clear, fewer bytes: the disk is full
  EXPECT_EQ(WriteText(handle, block), 0);
  EXPECT_EQ(M().files.DriveAt(2)->FreeBytes(), 0u);
  // Overwriting inside the file takes no new space.
  EXPECT_EQ(platform::dos::MoveFilePointer(handle, 0, 0).ax, 0);
  EXPECT_EQ(WriteText(handle, block), 600);
  // A cut gives space back.
  EXPECT_EQ(platform::dos::MoveFilePointer(handle, 0, 200).ax, 200);
  EXPECT_EQ(WriteText(handle, ""), 0);
  EXPECT_EQ(M().files.DriveAt(2)->FreeBytes(), 800u);
  MustClose(handle);
  EXPECT_EQ(dir_.Read("BIG.DAT").size(), 200u);
  EXPECT_FALSE(Delete("BIG.DAT").carry);
  // The deleted file's room is the disk's as soon as a write needs it.
  const uint16_t next = MustCreate("NEXT.DAT");
  EXPECT_EQ(WriteText(next, std::string(1000, 'y')), 1000);
  EXPECT_EQ(M().files.DriveAt(2)->FreeBytes(), 0u);
  MustClose(next);
  EXPECT_FALSE(dir_.Exists("BIG.DAT"));
}

TEST_F(DosFaultsTest, WriteProtectedDiskWithoutHandlerFails) {
  dir_.Write("OLD.TXT", "old");
  Boot([](pc::MachineConfig& config) { config.writeProtect = true; });
  // Opening for writing writes nothing, so DOS lets it pass.
  const uint16_t handle = MustOpen("OLD.TXT", 1);
  const struct {
    const char* what;
    std::function<platform::DosAnswer()> call;
    uint16_t function;
  } cases[] = {
      {"create", [] { return Create("NEW.TXT", 0); }, 0x3C},
      {"write",
       [&] { return platform::dos::Write(handle, reinterpret_cast<const uint8_t*>("x"), 1); },
       0x40},
      {"cut", [&] { return platform::dos::Write(handle, nullptr, 0); }, 0x40},
      {"delete", [] { return Delete("OLD.TXT"); }, 0x41},
      {"rename", [] { return Rename("OLD.TXT", "NEW.TXT"); }, 0x56},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    M().calls.Clear();
    // No program handler: DOS's own answers fail, which DOS 3.1+ gives as 83.
    EXPECT_EQ(Show(c.call()), "carry 83");
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].function, c.function);
    EXPECT_EQ(Log()[1].function, 0x2400);
    EXPECT_EQ(Log()[1].handle, 0);  // DI: write-protected
    EXPECT_EQ(platform::dos::GetExtendedError().code, 19);
  }
  MustClose(handle);
  EXPECT_EQ(HostNames(), std::vector<std::string>{"OLD.TXT"});
  EXPECT_EQ(dir_.Read("OLD.TXT"), "old");
}

TEST_F(DosFaultsTest, WriteProtectedDiskIgnoredDropsTheWrites) {
  dir_.Write("OLD.TXT", "old");
  Boot([](pc::MachineConfig& config) { config.writeProtect = true; });
  AnswerCriticalErrors(0);
  const uint16_t created = MustCreate("NEW.TXT");
  EXPECT_EQ(WriteText(created, "data"), 4);
  MustClose(created);
  const uint16_t handle = MustOpen("OLD.TXT", 2);
  EXPECT_EQ(WriteText(handle, "xyz!"), 4);
  EXPECT_EQ(WriteText(handle, ""), 0);
  MustClose(handle);
  EXPECT_FALSE(Delete("OLD.TXT").carry);
  EXPECT_FALSE(Rename("OLD.TXT", "RENAMED.TXT").carry);
  EXPECT_EQ(HostNames(), std::vector<std::string>{"OLD.TXT"});
  EXPECT_EQ(dir_.Read("OLD.TXT"), "old");
  ASSERT_EQ(seen_.size(), 6u);  // 3Ch, 40h, 40h, 40h, 41h, 56h
  for (const CriticalSeen& seen : seen_) {
    EXPECT_EQ(seen.ah & 0x81, 0x01);  // a disk, writing
    EXPECT_EQ(seen.di, 0);
    EXPECT_EQ(seen.attributes & 0x8000, 0);
  }
  EXPECT_EQ(seen_[0].ah & 0x06, 0x04);  // the directory
  EXPECT_EQ(seen_[1].ah & 0x06, 0x06);  // file data
}

TEST_F(DosFaultsTest, FaultPlanAnswersInTheFormDosGives) {
  dir_.Write("A.TXT", "abc");
  pc::FaultPlan& faults = M().faults;
  // A DOS error on the second open only.
  faults.Add({.nth = 2, .function = 0x3D},
             {.kind = pc::FaultKind::kDosError, .dosError = Code(DosError::kTooManyOpenFiles)});
  const uint16_t first = MustOpen("A.TXT", 2);
  EXPECT_EQ(Show(Open("A.TXT", 0)), "carry 4");
  const uint16_t third = MustOpen("A.TXT", 0);
  EXPECT_EQ(faults.FiredCount(), 1u);

  // A short write on one handle: the bytes given are written.
  faults.Add({.function = 0x40, .handle = first},
             {.kind = pc::FaultKind::kShortWrite, .bytesWritten = 2});
  EXPECT_EQ(WriteText(first, "WXYZ"), 2);
  EXPECT_EQ(ReadText(third), "WXc");

  // A critical error on a character device: ah bit 7 and attribute bit 15.
  AnswerCriticalErrors(3);
  faults.Add({.function = 0x3F}, {.kind = pc::FaultKind::kCriticalError,
                                  .criticalCode = Code(CriticalError::kDriveNotReady),
                                  .characterDevice = true});
  uint8_t byte = 0;
  EXPECT_EQ(Show(platform::dos::Read(third, &byte, 1)), "carry 83");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].ah & 0x81, 0x80);
  EXPECT_EQ(seen_[0].di, 2);
  EXPECT_EQ(seen_[0].attributes & 0x8000, 0x8000);
  EXPECT_EQ(platform::dos::GetExtendedError().code, 21);  // not ready

  // Ignored, the call completes.
  AnswerCriticalErrors(0);
  faults.Add(
      {.function = 0x3E, .handle = first},
      {.kind = pc::FaultKind::kCriticalError, .criticalCode = Code(CriticalError::kWriteFault)});
  EXPECT_EQ(Show(Close(first)), "0");
  EXPECT_EQ(seen_.back().ah & 0x81, 0x01);  // the close of a written file writes
  MustClose(third);
  EXPECT_EQ(dir_.Read("A.TXT"), "WXc");
  EXPECT_EQ(faults.FiredCount(), 4u);
}

// A close gives the handle back whatever it meets, so that a program whose
// close failed (or whose handler never returned) holds nothing open.
TEST_F(DosFaultsTest, CloseGivesTheHandleBackWhateverItMeets) {
  const struct {
    const char* what = "";
    pc::Fault fault{};
    uint8_t action = 0;
  } cases[] = {
      {"DOS error",
       {.kind = pc::FaultKind::kDosError, .dosError = Code(DosError::kInvalidHandle)},
       0},
      {"critical error failed",
       {.kind = pc::FaultKind::kCriticalError, .criticalCode = Code(CriticalError::kDriveNotReady)},
       3},
      {"critical error abandoned",
       {.kind = pc::FaultKind::kCriticalError, .criticalCode = Code(CriticalError::kWriteFault)},
       0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t handle = MustCreate("A.TXT");
    WriteText(handle, "data");
    M().faults.Add({.function = 0x3E}, c.fault);
    M().criticalErrorStandIn = [&c](uint8_t, uint16_t, uint16_t) -> uint8_t {
      if (c.action == 0xFF) throw pc::TopLevelUnwind{};  // as the program's handler leaves
      return c.action;
    };
    try {
      EXPECT_TRUE(Close(handle).carry);
    } catch (const pc::TopLevelUnwind&) {
    }
    EXPECT_EQ(M().files.OpenProgramHandles(), 0);
    EXPECT_EQ(Show(Close(handle)), "carry 6");
  }
}

// A host failure while the buffer is written out reaches the program as a
// write fault, no later than the close.
TEST_F(DosFaultsTest, HostWriteFailureBehindTheBufferIsTold) {
  const uint16_t handle = MustCreate("BIG.DAT");
  int writes = 0;
  const platform::DosAnswer answer = WriteUntilTheHostRefuses(handle, writes);
  EXPECT_TRUE(answer.carry);
  EXPECT_EQ(answer.ax, Code(DosError::kFailOnInt24));
  EXPECT_GT(writes, 256);  // the buffer filled before the host saw anything
  EXPECT_EQ(Log()[Log().size() - 1].function, 0x2400);
  EXPECT_EQ(Log()[Log().size() - 1].handle, 0x0A);  // write fault
  // Told once: the close completes and the handle is free.
  MustClose(handle);
  EXPECT_EQ(M().files.OpenProgramHandles(), 0);
}

// A plain machine's writes take the kernel's short way; a write on a
// protected disk, one after a host failure behind the buffer and one that
// needs the room of a file deleted in name only answer there as they do
// through the instruments.
TEST_F(DosFaultsTest, WritesMeetFaultsAlikeWithAndWithoutInstruments) {
  for (const bool instruments : {true, false}) {
    SCOPED_TRACE(instruments ? "instruments" : "plain");
    dir_.Write("OLD.TXT", "old");
    Boot([instruments](pc::MachineConfig& config) {
      config.instruments = instruments;
      config.writeProtect = true;
    });
    uint16_t handle = MustOpen("OLD.TXT", 1);
    EXPECT_EQ(Show(platform::dos::Write(handle, reinterpret_cast<const uint8_t*>("x"), 1)),
              "carry 83");
    AnswerCriticalErrors(0);
    EXPECT_EQ(WriteText(handle, "xyz!"), 4);  // ignored: dropped
    MustClose(handle);
    EXPECT_EQ(dir_.Read("OLD.TXT"), "old");
    M().criticalErrorStandIn = nullptr;

    Boot([instruments](pc::MachineConfig& config) {
      config.instruments = instruments;
      config.freeBytes = 1000;
    });
    handle = MustCreate("BIG.DAT");
    EXPECT_EQ(WriteText(handle, std::string(900, 'x')), 900);
    MustClose(handle);
    EXPECT_FALSE(Delete("BIG.DAT").carry);
    handle = MustCreate("NEXT.DAT");
    EXPECT_EQ(WriteText(handle, std::string(600, 'y')), 600);
    EXPECT_EQ(WriteText(handle, std::string(600, 'y')), 400);  // past the deleted file's room
    MustClose(handle);
    EXPECT_FALSE(dir_.Exists("BIG.DAT"));
    EXPECT_EQ(dir_.Read("NEXT.DAT").size(), 1000u);
    std::filesystem::remove(dir_.Path() / "NEXT.DAT");

    Boot([instruments](pc::MachineConfig& config) { config.instruments = instruments; });
    handle = MustCreate("BIG.DAT");
    int writes = 0;
    const platform::DosAnswer answer = WriteUntilTheHostRefuses(handle, writes);
    EXPECT_EQ(Show(answer), "carry 83");
    EXPECT_GT(writes, 128);  // told by a write after the one whose flush failed
    MustClose(handle);
    std::filesystem::remove(dir_.Path() / "BIG.DAT");
  }
}

TEST_F(DosFaultsTest, ReadsSeeWhatOtherHandlesWrote) {
  dir_.Write("F.DAT", std::string(300000, 'o'));
  const uint16_t reader = MustOpen("F.DAT", 0);
  const uint16_t writer = MustOpen("F.DAT", 1);
  EXPECT_EQ(ReadText(reader, 4), "oooo");  // the reader's buffer now holds old bytes
  std::string expected(300000, 'o');
  for (uint32_t at = 4096; at < 300000; at += 512 * 7) {
    EXPECT_EQ(platform::dos::MoveFilePointer(writer, 0, static_cast<int32_t>(at)).ax,
              static_cast<uint16_t>(at));
    const std::string text = "w" + std::to_string(at);
    WriteText(writer, text);
    expected.replace(at, text.size(), text);
  }
  std::string seen = "oooo";
  while (true) {
    const std::string piece = ReadText(reader);
    if (piece.empty()) break;
    seen += piece;
  }
  ASSERT_EQ(seen.size(), expected.size());
  const auto differ = std::mismatch(seen.begin(), seen.end(), expected.begin());
  EXPECT_EQ(differ.first - seen.begin(), static_cast<long>(seen.size()));
  // A cut on the writer is seen by the reader too.
  platform::dos::MoveFilePointer(writer, 0, 10);
  WriteText(writer, "");
  platform::dos::MoveFilePointer(reader, 0, 0);
  EXPECT_EQ(ReadText(reader), expected.substr(0, 10));
  MustClose(writer);
  MustClose(reader);
  EXPECT_EQ(dir_.Read("F.DAT"), expected.substr(0, 10));
}

TEST_F(DosFaultsTest, ManySmallWritesMakeFewHostWrites) {
  // Written through 512-byte calls and read back the same way.
  const uint16_t handle = MustCreate("BIG.DAT");
  std::string block(512, 'a');
  for (int i = 0; i < 2000; ++i) {
    block[0] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(WriteText(handle, block), 512);
  }
  MustClose(handle);
  const uint16_t again = MustOpen("BIG.DAT", 0);
  for (int i = 0; i < 2000; ++i) {
    const std::string piece = ReadText(again);
    ASSERT_EQ(piece.size(), 512u);
    ASSERT_EQ(piece[0], static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(ReadText(again), "");
  MustClose(again);
}

// The order the route file's replacement needs: the new file's data durable
// before the old file goes, and the rename durable before it answers.
TEST_F(DosFaultsTest, ReplacementIsDurableStepByStep) {
  dir_.Write("zul/hroute.sys", "a\r\na\r\n");
  MustClose(MustCreate("\\ZUL\\HROUTE.NEW"));
  const size_t created = Log().size() - 2;
  const uint16_t handle = MustOpen("\\ZUL\\HROUTE.NEW", 1);
  WriteText(handle, "");
  WriteText(handle, "a\r\n");
  MustClose(handle);
  const size_t closed = Log().size() - 1;
  ASSERT_FALSE(Delete("\\ZUL\\HROUTE.SYS").carry);
  const size_t deleted = Log().size() - 1;
  ASSERT_FALSE(Rename("\\ZUL\\HROUTE.NEW", "\\ZUL\\HROUTE.SYS").carry);
  const size_t renamed = Log().size() - 1;

  using Kind = pc::HostSync::Kind;
  const std::string zul = (dir_.Path() / "zul").string();
  const std::vector<pc::HostSync>& syncs = M().syncs.Syncs();
  ASSERT_EQ(syncs.size(), 3u);
  EXPECT_EQ(syncs[0].kind, Kind::kDirectory);  // the new entry
  EXPECT_EQ(syncs[0].callIndex, created);
  EXPECT_EQ(syncs[1].kind, Kind::kFileData);
  EXPECT_EQ(syncs[1].hostPath, zul + "/hroute.new");
  EXPECT_EQ(syncs[1].callIndex, closed);
  EXPECT_EQ(Log()[closed].function, 0x3E);
  // The delete changes nothing on the host: the rename replaces the file.
  EXPECT_LT(deleted, renamed);
  EXPECT_EQ(syncs[2].kind, Kind::kDirectory);
  EXPECT_EQ(syncs[2].hostPath, zul);
  EXPECT_EQ(syncs[2].callIndex, renamed);
  // Reading syncs nothing.
  MustClose(MustOpen("\\ZUL\\HROUTE.SYS", 0));
  EXPECT_EQ(syncs.size(), 3u);
}

TEST_F(DosFaultsTest, CallLogRecordsEachCall) {
  const uint16_t handle = MustCreate("\\A.TXT");
  WriteText(handle, "");
  WriteText(handle, std::string(512, 'x'));
  MustClose(handle);
  const uint8_t drive = platform::dos::GetCurrentDrive();
  platform::dos::ResetDisk();
  platform::dos::SelectDisk(drive);
  EXPECT_TRUE(Rename("\\A.TXT", "\\B:").carry);
  EXPECT_EQ(Functions(), (std::vector<uint16_t>{0x3C, 0x40, 0x40, 0x3E, 0x19, 0x0D, 0x0E, 0x56}));
  EXPECT_EQ(Log()[0].path, "\\A.TXT");
  EXPECT_EQ(Log()[0].ax, handle);
  EXPECT_EQ(Log()[1].handle, handle);
  EXPECT_EQ(Log()[1].count, 0);
  EXPECT_EQ(Log()[2].count, 512);
  EXPECT_EQ(Log()[2].ax, 512);
  EXPECT_EQ(Log()[6].argument, 2);
  EXPECT_EQ(Log()[7].newPath, "\\B:");
  EXPECT_TRUE(Log()[7].carry);
  EXPECT_EQ(Log()[7].ax, Code(DosError::kPathNotFound));
  // Recording can be switched off for benchmarks.
  M().calls.SetEnabled(false);
  platform::dos::GetCurrentDrive();
  EXPECT_EQ(Log().size(), 8u);
}

TEST_F(DosFaultsTest, ExitClosesWhatTheProgramLeftOpen) {
  dir_.Write("IN.TXT", "in");
  MustOpen("IN.TXT", 0);
  const uint16_t out = MustCreate("OUT.TXT");
  WriteText(out, "written");
  EXPECT_EQ(M().files.OpenProgramHandles(), 2);
  M().files.CloseAllAtExit();
  EXPECT_EQ(M().files.OpenProgramHandles(), 0);
  EXPECT_EQ(dir_.Read("OUT.TXT"), "written");
  ASSERT_FALSE(M().syncs.Syncs().empty());
  EXPECT_EQ(M().syncs.Syncs().back().kind, pc::HostSync::Kind::kFileData);
}

}  // namespace
}  // namespace vorla_test::kernel

namespace vorla_test::kernel {
namespace {

using platform::Code;
using platform::DosError;

// WriteEachByte is one 40h call per byte, whichever way the machine serves
// it: a fault planned on the third call loses the third byte only, and the
// call log shows five one-byte writes.
TEST_F(DosFilesTest, EachByteIsItsOwnCall) {
  const uint8_t text[] = {'a', 'b', 'c', 'd', 'e'};
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded);
    Boot();
    M().calls.SetEnabled(recorded);
    platform::dos::WriteEachByte(1, text, 2);  // finds the output plain
    M().faults.Add({.nth = 3, .function = 0x40, .handle = 1},
                   {.dosError = Code(DosError::kAccessDenied)});
    M().calls.Clear();
    platform::dos::WriteEachByte(1, text, 5);
    M().stdio.Flush();
    EXPECT_EQ(M().stdio.Captured(), "ababde");
    EXPECT_EQ(M().faults.FiredCount(), 1u);
    if (recorded) {
      ASSERT_EQ(M().calls.Calls().size(), 5u);
      for (const pc::DosCall& call : M().calls.Calls()) {
        EXPECT_EQ(call.function, 0x40);
        EXPECT_EQ(call.handle, 1);
        EXPECT_EQ(call.count, 1);
      }
    }
  }
}

// One-byte writes on handle 1 with nothing recorded: whatever a test arms
// in the instruments, or a close of handle 1, takes effect from the very
// next write.
TEST_F(DosFilesTest, OutputWritesMeetWhatChangesAtOnce) {
  static int watched = 0;
  struct Change {
    const char* name;
    std::function<void(pc::Machine&)> make;
    std::string wanted;  // the next write's answer
    bool seen;           // the next write reached the call log or the watcher
  };
  const std::vector<Change> changes = {
      {"a fault planned",
       [](pc::Machine& m) {
         m.faults.Add({.function = 0x40, .handle = 1}, {.dosError = Code(DosError::kAccessDenied)});
       },
       "carry 5", false},
      {"a watcher set",
       [](pc::Machine& m) {
         m.faults.SetWatcher([](void*, uint16_t, std::optional<uint16_t>) { ++watched; }, nullptr);
       },
       "1", true},
      {"calls recorded", [](pc::Machine& m) { m.calls.SetEnabled(true); }, "1", true},
      {"handle 1 closed", [](pc::Machine&) { platform::dos::Close(1); }, "carry 6", false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Boot();
    M().calls.SetEnabled(false);
    const uint8_t byte = 'x';
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Show(platform::dos::Write(1, &byte, 1)), "1");
    change.make(M());
    const size_t before = M().calls.Calls().size() + static_cast<size_t>(watched);
    EXPECT_EQ(Show(platform::dos::Write(1, &byte, 1)), change.wanted);
    EXPECT_EQ(M().calls.Calls().size() + static_cast<size_t>(watched) > before, change.seen);
  }
}

}  // namespace
}  // namespace vorla_test::kernel

namespace vorla_test::kernel {
namespace {

// A machine without instruments serves its DOS calls straight from the
// kernel: nothing is recorded, a planned fault never fires, and the bytes
// of each-byte output arrive as the instrumented machine delivers them.
TEST_F(DosFilesTest, PlainMachineHasNoInstruments) {
  Boot([](pc::MachineConfig& config) { config.instruments = false; });
  M().faults.Add({.function = 0x40},
                 {.dosError = platform::Code(platform::DosError::kAccessDenied)});
  const uint8_t text[] = {'a', 'b', 'c'};
  platform::dos::WriteEachByte(1, text, 3);
  EXPECT_EQ(Show(platform::dos::Write(1, text, 1)), "1");
  const uint16_t handle = MustCreate("OUT.TXT");
  WriteText(handle, "out");
  MustClose(handle);
  M().stdio.Flush();
  EXPECT_EQ(M().stdio.Captured(), "abca");
  EXPECT_EQ(dir_.Read("OUT.TXT"), "out");
  EXPECT_TRUE(M().calls.Calls().empty());
  EXPECT_TRUE(M().syncs.Syncs().empty());
  EXPECT_EQ(M().faults.FiredCount(), 0u);
}

// The plain machine's printed items, whichever way each takes (a few bytes
// straight into the host's buffer, more or a buffer near its end through
// the call), arrive whole and in order.
TEST_F(DosFilesTest, PlainMachineItemsOfEveryLengthArriveWhole) {
  Boot([](pc::MachineConfig& config) { config.instruments = false; });
  uint8_t bytes[40];
  std::string expected;
  for (size_t round = 0; expected.size() < 2 * platform::tuning::kOutputBufferBytes; ++round) {
    const auto length = static_cast<uint16_t>(round % 41);
    for (uint16_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>('!' + (round + i) % 90);
    platform::dos::WriteEachByte(1, bytes, length);
    expected.append(reinterpret_cast<const char*>(bytes), length);
  }
  M().stdio.Flush();
  ASSERT_EQ(M().stdio.Captured().size(), expected.size());
  EXPECT_TRUE(M().stdio.Captured() == expected);
}

// The plain machine's short way for standard output follows the handle: once
// handle 1 is closed its writes are refused as on any closed handle, and a
// file opened on the freed handle takes them.
TEST_F(DosFilesTest, PlainMachineWritesFollowHandleOne) {
  Boot([](pc::MachineConfig& config) { config.instruments = false; });
  const uint8_t text[] = {'x', 'y'};
  platform::dos::WriteEachByte(1, text, 1);
  EXPECT_EQ(Show(Close(1)), "0");
  EXPECT_EQ(Show(platform::dos::Write(1, text, 1)), "carry 6");
  platform::dos::WriteEachByte(1, text, 2);
  EXPECT_EQ(MustCreate("ONE.TXT"), 1);
  platform::dos::WriteEachByte(1, text, 2);
  EXPECT_EQ(Show(platform::dos::Write(1, text, 1)), "1");
  MustClose(1);
  M().stdio.Flush();
  EXPECT_EQ(M().stdio.Captured(), "x");
  EXPECT_EQ(dir_.Read("ONE.TXT"), "xyx");
}

}  // namespace
}  // namespace vorla_test::kernel
