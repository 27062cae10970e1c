// OpenFile: its checks in their order, DOS's answers to the open, and the
// record a successful open leaves.
#include <sys/stat.h>

#include "textfile_rig.h"

namespace vorla_test::textfile {
namespace {

using vorla::ChannelMode;

class OpenFileTest : public TextfileTest {
 protected:
  void SetUp() override {
    dir_.Write("zul/system/hroute.sys", "a\r\n");
    dir_.Write("zul/system/readonly.txt", "r");
    // The read-only case below relies on this host mode for DOS to refuse opening the file for
    // writing.
    ASSERT_EQ(::chmod((dir_.Path() / "zul/system/readonly.txt").c_str(), 0444), 0);
  }
};

struct OpenCase {
  const char* what;
  std::string mode;
  int16_t channel;
  std::string path;
  int16_t recordLength;
  Raised raised;
};

constexpr char kRoute[] = "\\zul\\system\\hroute.sys";

TEST_F(OpenFileTest, ChecksInTheirOrder) {
  ASSERT_EQ(Open("i", 3, kRoute), std::nullopt);  // channel 3 is open from here on
  // Many cases break several rules at once, so the error raised shows which check comes first. The
  // first has an empty mode, channel 0, an empty path and record length 0, and the mode error
  // wins. The case with record length 0 names PIPE: and still raises kIllegalFunctionCall, so the
  // length is checked before the device. A length of -1 passes the check.
  const OpenCase cases[] = {
      {"empty mode first", "", 0, "", 0, ErrorNumber::kBadFileMode},
      {"unknown letter", "x", 1, kRoute, -1, ErrorNumber::kBadFileMode},
      {"empty path before the channel", "i", 0, "", -1, ErrorNumber::kBadFileNumber},
      {"bad path before the channel", "i", 0, "\\a+b", -1, ErrorNumber::kBadFileName},
      {"wildcard before the channel", "o", 0, "\\*.sys", -1, ErrorNumber::kBadFileName},
      {"channel 0", "i", 0, kRoute, -1, ErrorNumber::kBadFileNumber},
      {"channel 256", "i", 256, kRoute, -1, ErrorNumber::kBadFileNumber},
      {"open channel, whatever the path", "i", 3, "\\nothere", 0, ErrorNumber::kFileAlreadyOpen},
      {"record length 0", "i", 1, "PIPE:", 0, ErrorNumber::kIllegalFunctionCall},
      {"record length -2", "i", 1, kRoute, -2, ErrorNumber::kIllegalFunctionCall},
      {"PIPE after the channel checks", "i", 0, "pipe:", -1, ErrorNumber::kBadFileNumber},
      {"PIPE", "o", 1, "pipe:x", -1, ErrorNumber::kDeviceUnavailable},
      {"output on an open path", "o", 1, "\\ZUL\\SYSTEM\\..\\SYSTEM\\HROUTE.SYS", -1,
       ErrorNumber::kFileAlreadyOpen},
      {"missing file", "i", 1, "\\zul\\system\\none.sys", -1, ErrorNumber::kFileNotFound},
      {"missing directory", "i", 1, "\\zul\\none\\x", -1, ErrorNumber::kPathNotFound},
      {"missing directory for output", "o", 1, "\\none\\x", -1, ErrorNumber::kPathNotFound},
      {"read-only for output", "o", 1, "\\zul\\system\\readonly.txt", -1,
       ErrorNumber::kPathFileAccessError},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.mode, c.channel, c.path, c.recordLength), c.raised);
    EXPECT_FALSE(IsOpen(1));
    // The one handle is channel 3's, open throughout; a refused open must not add to it.
    EXPECT_EQ(Machine().files.OpenProgramHandles(), 1);
  }
}

TEST_F(OpenFileTest, ModeIsTheFirstLetterInEitherCase) {
  for (const char* mode : {"i", "I", "input"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Open(mode, 1, kRoute), std::nullopt);
    EXPECT_EQ(vorla::FindChannel(1)->mode, ChannelMode::kInput);
    EXPECT_EQ(Close(1), std::nullopt);
  }
  ASSERT_EQ(Open("Output", 1, "\\new.txt"), std::nullopt);
  EXPECT_EQ(vorla::FindChannel(1)->mode, ChannelMode::kOutput);
}

TEST_F(OpenFileTest, RecordOfADiskFile) {
  ASSERT_EQ(Open("o", 7, "\\zul\\system\\hroute.new"), std::nullopt);
  const vorla::ChannelRecord* record = vorla::FindChannel(7);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->number, 7);
  EXPECT_EQ(record->bufferSize, 512);
  EXPECT_EQ(record->position, 0);
  EXPECT_TRUE(record->moreData);
  EXPECT_FALSE(record->isDevice);
  // Opening for output does not empty the file; this flag puts the cut off until the first
  // write-out or the close.
  EXPECT_TRUE(record->truncatePending);
  EXPECT_EQ(record->width, 255);
  EXPECT_STREQ(record->fullPath, "C:\\ZUL\\SYSTEM\\HROUTE.NEW");
  // Found by the low eight bits of the number.
  EXPECT_EQ(vorla::FindChannel(7 + 256), record);
  EXPECT_EQ(vorla::FindChannel(8), nullptr);
  // A missing file is created, closed and opened again for writing.
  EXPECT_TRUE(dir_.Exists("zul/system/hroute.new"));
}

TEST_F(OpenFileTest, OutputOnAMissingFileCreatesItAndReopens) {
  ClearCalls();
  ASSERT_EQ(Open("o", 2, "\\zul\\system\\hroute.new"), std::nullopt);
  // 19h asks for the current drive. The first 3Dh fails on the missing file, 3Ch creates it, 3Eh
  // closes that handle and the second 3Dh opens it anew; 4400h then asks whether the handle is a
  // device. The existing file further down needs no create or close.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"19h", "3Dh", "3Ch", "3Eh", "3Dh", "4400h"}));
  ClearCalls();
  ASSERT_EQ(Open("i", 1, kRoute), std::nullopt);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"19h", "3Dh", "4400h"}));
}

TEST_F(OpenFileTest, ExistingFileOpenedForOutputKeepsItsBytesUntilTheFirstWriteOut) {
  // Output has to come first here: a path that is already open is refused for output with
  // kFileAlreadyOpen, but not for input.
  ASSERT_EQ(Open("o", 2, kRoute), std::nullopt);
  EXPECT_EQ(dir_.Read("zul/system/hroute.sys"), "a\r\n");
  // A reader on the same file sees the old contents.
  ASSERT_EQ(Open("i", 1, kRoute), std::nullopt);
  EXPECT_EQ(ReadAll(1), std::vector<std::string>{"a"});
}

TEST_F(OpenFileTest, FullHandleTableRefusesInputWith53AndOutputWith67) {
  int opened = 0;
  // The loop ends at the first refused open. It tries 39 channels at most, so a count below 39
  // shows that an open was refused and the loop did not simply run out.
  for (int16_t channel = 1; channel < 40; ++channel) {
    const std::string name = "f" + std::to_string(channel);
    dir_.Write(name, "x");
    if (Open("i", channel, "\\" + name) != std::nullopt) break;
    ++opened;
  }
  ASSERT_GT(opened, 0);
  ASSERT_LT(opened, 39);
  dir_.Write("last", "x");
  EXPECT_EQ(Open("i", 100, "\\last"), ErrorNumber::kFileNotFound);
  EXPECT_EQ(Open("o", 100, "\\last"), ErrorNumber::kTooManyFiles);
  EXPECT_FALSE(IsOpen(100));
}

// DOS's answers to 3Dh and 3Ch, made by the fault plan.
struct AnswerCase {
  const char* what;
  std::string mode;
  std::string path;
  uint16_t function;
  // Which call of that function fails: for 3Dh, 1 is the first open and 2 the reopen after a
  // create.
  uint32_t nth;
  uint16_t dosError;
  // Tells the cases of dosError 5 apart: 20h and 21h give kPermissionDenied, 5 gives
  // kPathFileAccessError. It is 0 where dosError alone decides.
  uint16_t extendedError;
  ErrorNumber raised;
};

TEST_F(OpenFileTest, DosAnswersToTheOpen) {
  // The reopen cases each need a name of their own: their 3Ch succeeds and leaves the file behind,
  // so on a reused name the first 3Dh would succeed and the second, which carries the fault, would
  // not come. The name n.txt can be reused because its create is refused each time.
  const AnswerCase cases[] = {
      {"too many handles, input", "i", kRoute, 0x3D, 1, 4, 0, ErrorNumber::kFileNotFound},
      {"too many handles, output", "o", kRoute, 0x3D, 1, 4, 0, ErrorNumber::kTooManyFiles},
      {"sharing violation", "i", kRoute, 0x3D, 1, 5, 0x20, ErrorNumber::kPermissionDenied},
      {"lock violation", "o", kRoute, 0x3D, 1, 5, 0x21, ErrorNumber::kPermissionDenied},
      {"access denied", "i", kRoute, 0x3D, 1, 5, 5, ErrorNumber::kPathFileAccessError},
      {"create: directory full", "o", "\\n.txt", 0x3C, 1, 5, 0x52, ErrorNumber::kTooManyFiles},
      {"create: access denied", "o", "\\n.txt", 0x3C, 1, 5, 5, ErrorNumber::kPathFileAccessError},
      {"create: not found", "o", "\\n.txt", 0x3C, 1, 2, 0, ErrorNumber::kFileNotFound},
      {"create: other", "o", "\\n.txt", 0x3C, 1, 3, 0, ErrorNumber::kTooManyFiles},
      {"reopen: not found", "o", "\\m.txt", 0x3D, 2, 2, 0, ErrorNumber::kFileNotFound},
      {"reopen: sharing", "o", "\\k.txt", 0x3D, 2, 5, 0x20, ErrorNumber::kPermissionDenied},
      {"reopen: other", "o", "\\l.txt", 0x3D, 2, 4, 0, ErrorNumber::kTooManyFiles},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    Faults().Clear();
    Faults().Add(On(c.function, c.nth), DosError(c.dosError, c.extendedError));
    EXPECT_EQ(Open(c.mode, 1, c.path), c.raised);
    EXPECT_FALSE(IsOpen(1));
    EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
  }
}

class OpenFileOnDos2Test : public TextfileTest {
 protected:
  // The version has to be in the configuration before the base class builds the machine, hence a
  // function passed up to it and not a change afterwards.
  OpenFileOnDos2Test()
      : TextfileTest([](pc::MachineConfig& config) {
          config.dosMajor = 2;
          config.dosMinor = 10;
        }) {}
};

TEST_F(OpenFileOnDos2Test, WithoutExtendedErrorsAccessDeniedIs75AndARefusedCreate67) {
  dir_.Write("f", "x");
  Faults().Add(On(0x3D), DosError(5));
  EXPECT_EQ(Open("i", 1, "\\f"), ErrorNumber::kPathFileAccessError);
  Faults().Clear();
  // On a create, code 5 alone gives kTooManyFiles, while with extended code 5 the table above
  // expects kPathFileAccessError.
  Faults().Add(On(0x3C), DosError(5));
  EXPECT_EQ(Open("o", 1, "\\new"), ErrorNumber::kTooManyFiles);
  // No 59h is asked before DOS 3.
  for (const pc::DosCall& call : Machine().calls.Calls()) EXPECT_NE(call.function, 0x59);
}

TEST_F(OpenFileTest, NoRoomForTheRecordRaises7AndClosesTheHandle) {
  // Leave less room than a record with its 512-byte buffer needs.
  ASSERT_EQ(Trap([] {
              // Each pass takes all but about 300 bytes, at most 32000 at a time. From 40000 free,
              // the first text takes 32000 and the next about 7700, which leaves under 400 and
              // ends the loop.
              while (vorla::StringSpaceFreeBytes() > 400) {
                const int rest = vorla::StringSpaceFreeBytes() - 300;
                vorla::KeepText(vorla::NewText(static_cast<uint16_t>(rest > 32000 ? 32000 : rest)));
              }
            }),
            std::nullopt);
  EXPECT_EQ(Open("i", 1, kRoute), ErrorNumber::kOutOfMemory);
  EXPECT_FALSE(IsOpen(1));
  // The record is made after DOS has opened the file, so the failure path has a handle to give
  // back.
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
}

TEST_F(OpenFileTest, DeviceNameInADirectoryIsACharacterDeviceInRawMode) {
  ClearCalls();
  ASSERT_EQ(Open("o", 1, "\\zul\\nul"), std::nullopt);
  const vorla::ChannelRecord* record = vorla::FindChannel(1);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->isDevice);
  EXPECT_EQ(record->bufferSize, 1);
  EXPECT_FALSE(record->truncatePending);
  // 4401h sets the handle's device information, which is how raw mode is switched on.
  EXPECT_EQ(Calls().back(), "4401h");
  // Devices can be opened more than once.
  EXPECT_EQ(Open("o", 2, "\\zul\\nul"), std::nullopt);
}

TEST_F(OpenFileTest, DeviceThatRefusesRawModeRaises57AndLeavesNothingOpen) {
  // 4401h comes after the open, so its refusal leaves a handle that has to be closed before the
  // error reaches the caller.
  Faults().Add(On(0x4401), DosError(1));
  EXPECT_EQ(Open("o", 1, "\\nul"), ErrorNumber::kDeviceIoError);
  EXPECT_FALSE(IsOpen(1));
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
}

}  // namespace
}  // namespace vorla_test::textfile
