// WriteLine, the output buffer and closing: what reaches the file, the DOS
// calls that carry it, and what each failure leaves behind.
#include "textfile_rig.h"

namespace vorla_test::textfile {
namespace {

using Calls_ = std::vector<std::string>;

class LineWriterTest : public TextfileTest {
 protected:
  void OpenOut(vorla::Channel channel = 2, const std::string& name = "out.txt") {
    ASSERT_EQ(Open("o", channel, "\\" + name), std::nullopt);
  }
  // The record is read without a null check, so the channel must be open; tests take the handle
  // before the close that removes the record.
  uint16_t Handle(vorla::Channel channel) { return vorla::FindChannel(channel)->dosHandle; }
};

TEST_F(LineWriterTest, LinesReachTheFileUnchangedEachWithCrLf) {
  OpenOut();
  // The length 5 is needed: without it the string would end at the leading zero byte and be empty.
  // CR, LF and 1Ah inside a line must pass through like other bytes.
  const std::string odd("\x00\x0d\x0a\x1a\xff", 5);
  // With its CR LF this line is 32769 bytes, 64 buffers of 512 and one byte more, so a single
  // WriteLine has to write out the buffer many times.
  const std::string longest(32767, 'L');
  for (const std::string& line : {std::string(), std::string("abc"), odd, longest}) {
    ASSERT_EQ(Write(2, line), std::nullopt);
  }
  ASSERT_EQ(Close(2), std::nullopt);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), "\r\nabc\r\n" + odd + "\r\n" + longest + "\r\n"));
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
}

// The line and then its kept copy, whichever way each goes: the short way,
// a line that does not fit the buffer, and a copy that needs compaction or
// finds no room at all, the line then in the buffer before the error and in
// the file at close.
TEST_F(LineWriterTest, WriteLineKeepingCopyWritesBeforeItCopies) {
  OpenOut();
  // This line with its CR LF leaves 302 bytes in the 512-byte buffer; the second adds 252, which
  // makes 554, so the buffer has to be written out on the way.
  const std::string first(300, 'a');
  const std::string second(250, 'b');  // past the buffer's end
  std::vector<vorla::Text> copies;
  for (const std::string& line : {first, second, std::string()}) {
    const vorla::Text t = T(line);
    ASSERT_EQ(Trap([&] { copies.push_back(vorla::WriteLineKeepingCopy(2, t)); }), std::nullopt);
  }
  EXPECT_EQ(vorla_test::TextBytes(copies[0]), first);
  EXPECT_EQ(vorla_test::TextBytes(copies[1]), second);
  EXPECT_EQ(copies[2].slot, 0);
  // A short line whose copy finds no room: it is in the buffer first.
  while (vorla::StringSpaceFreeBytes() > 30000) T(std::string(20000, 'f'));
  // About 40 bytes at most stay free. The 30-byte line below still fits, but then about 10 are
  // left, too few for its copy.
  T(std::string(vorla::StringSpaceFreeBytes() - 40, 'f'));
  const vorla::Text last = T(std::string(30, 'c'));
  EXPECT_EQ(Trap([&] { vorla::WriteLineKeepingCopy(2, last); }), ErrorNumber::kOutOfStringSpace);
  ASSERT_EQ(Close(2), std::nullopt);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"),
                        first + "\r\n" + second + "\r\n\r\n" + std::string(30, 'c') + "\r\n"));
}

TEST_F(LineWriterTest, ExactlyOneBufferIsWrittenOnlyAtClose) {
  OpenOut();
  ClearCalls();
  // 510 bytes and CR LF make exactly 512. A full buffer stays in memory until one more byte or the
  // close comes, so no DOS call is expected yet.
  ASSERT_EQ(Write(2, std::string(510, 'x')), std::nullopt);
  EXPECT_EQ(Calls(), Calls_{});
  ASSERT_EQ(Close(2), std::nullopt);
  // The zero-count 40h cuts the file at the current position, here 0, and has to precede the data,
  // or the old bytes before that point would stay. Then come the move to the end (42h) and the
  // close (3Eh).
  EXPECT_EQ(Calls(), (Calls_{"40h:0", "40h:512", "42h", "3Eh"}));
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), std::string(510, 'x') + "\r\n"));
}

TEST_F(LineWriterTest, The513thByteWritesTheFullBufferInsideWriteLine) {
  OpenOut();
  ClearCalls();
  ASSERT_EQ(Write(2, std::string(300, 'x')), std::nullopt);
  ASSERT_EQ(Write(2, std::string(209, 'y')), std::nullopt);  // 513 bytes in all
  EXPECT_EQ(Calls(), (Calls_{"40h:0", "40h:512"}));
  // 302 bytes from the first line and 211 from the second make 513: 512 went out and the final LF
  // waits alone at the buffer's start.
  EXPECT_EQ(vorla::FindChannel(2)->position, 1);
  ClearCalls();
  ASSERT_EQ(Close(2), std::nullopt);
  EXPECT_EQ(Calls(), (Calls_{"40h:1", "42h", "3Eh"}));
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"),
                        std::string(300, 'x') + "\r\n" + std::string(209, 'y') + "\r\n"));
}

TEST_F(LineWriterTest, ExistingLongerFileIsEmptiedAtTheFirstWriteOut) {
  dir_.Write("out.txt", std::string(2000, 'o'));
  OpenOut();
  ASSERT_EQ(Write(2, "new"), std::nullopt);
  // Read from the host while the channel is still open: neither the open nor the buffered line has
  // touched the old 2000 bytes.
  EXPECT_EQ(dir_.Read("out.txt").size(), 2000u);
  ASSERT_EQ(Close(2), std::nullopt);
  EXPECT_EQ(dir_.Read("out.txt"), "new\r\n");

  // Closed with nothing written, it is left empty.
  dir_.Write("old.txt", std::string(2000, 'o'));
  OpenOut(3, "old.txt");
  ClearCalls();
  ASSERT_EQ(Close(3), std::nullopt);
  EXPECT_EQ(Calls(), (Calls_{"40h:0", "42h", "3Eh"}));
  EXPECT_EQ(dir_.Read("old.txt"), "");
}

TEST_F(LineWriterTest, ChannelChecks) {
  dir_.Write("in.txt", "x");
  ASSERT_EQ(Open("i", 1, "\\in.txt"), std::nullopt);
  // 0 and 256 are refused as numbers and 2 is merely not open, with the same error for all three.
  // Channel 1 is open, but for input, hence the mode error.
  EXPECT_EQ(Write(0, "x"), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(Write(256, "x"), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(Write(2, "x"), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(Write(1, "x"), ErrorNumber::kBadFileMode);
}

TEST_F(LineWriterTest, CloseOfANumberNotOpenDoesNothing) {
  OpenOut();
  ASSERT_EQ(Close(2), std::nullopt);
  ClearCalls();
  // Unlike a write, a close of a number that is not open, even 0 or a negative one, returns
  // without an error and without a DOS call.
  EXPECT_EQ(Close(2), std::nullopt);
  EXPECT_EQ(Close(0), std::nullopt);
  EXPECT_EQ(Close(-5), std::nullopt);
  EXPECT_EQ(Calls(), Calls_{});
}

TEST_F(LineWriterTest, CloseAllClosesOldestFirstThenResetsTheDisk) {
  dir_.Write("in.txt", "x");
  // Channel 5 is opened before channel 1, so closing by age and closing by number give different
  // results.
  OpenOut(5);
  ASSERT_EQ(Open("i", 1, "\\in.txt"), std::nullopt);
  const uint16_t out = Handle(5);
  const uint16_t in = Handle(1);
  ClearCalls();
  ASSERT_EQ(Trap([] { vorla::CloseAllChannels(); }), std::nullopt);
  // Output channel 5 gives the cut, move and close, input channel 1 a lone 3Eh. The disk reset
  // then asks for the current drive (19h), resets (0Dh) and selects a drive (0Eh).
  EXPECT_EQ(Calls(), (Calls_{"40h:0", "42h", "3Eh", "3Eh", "19h", "0Dh", "0Eh"}));
  EXPECT_EQ(Machine().calls.Calls()[2].handle, out);
  EXPECT_EQ(Machine().calls.Calls()[3].handle, in);
  EXPECT_EQ(vorla::textfile::FirstChannelRecord(), nullptr);

  ClearCalls();
  ASSERT_EQ(Trap([] { vorla::CloseAllChannels(); }), std::nullopt);
  EXPECT_EQ(Calls(), (Calls_{"19h", "0Dh", "0Eh"}));
  ClearCalls();
  ASSERT_EQ(Trap([] { vorla::CloseAllChannelsWithoutDiskReset(); }), std::nullopt);
  EXPECT_EQ(Calls(), Calls_{});
}

TEST_F(LineWriterTest, DiskFullRemovesTheChannel) {
  OpenOut();
  // The first 40h is the zero-count cut, so the data write is the second; it takes 100 of the 512
  // bytes.
  Faults().Add(On(0x40, 2), ShortWrite(100));
  ASSERT_EQ(Write(2, std::string(400, 'a')), std::nullopt);
  EXPECT_EQ(Write(2, std::string(400, 'b')), ErrorNumber::kDiskFull);
  EXPECT_FALSE(IsOpen(2));
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
  ClearCalls();
  EXPECT_EQ(Close(2), std::nullopt);
  ASSERT_EQ(Trap([] { vorla::CloseAllChannels(); }), std::nullopt);
  EXPECT_EQ(Calls(), (Calls_{"19h", "0Dh", "0Eh"}));
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), std::string(100, 'a')));
}

TEST_F(LineWriterTest, DiskFullAtCloseRemovesTheChannel) {
  OpenOut();
  ASSERT_EQ(Write(2, "abc"), std::nullopt);
  Faults().Add(On(0x40, 2), ShortWrite(2));
  EXPECT_EQ(Close(2), ErrorNumber::kDiskFull);
  EXPECT_FALSE(IsOpen(2));
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
}

struct RefusedCase {
  const char* what;
  uint32_t nth;  // 1 the zero-count write, 2 the data write
  // Every case fails with DOS error 5, and this further code decides what is raised: 20h and 21h
  // give kPermissionDenied, 5 gives kPathFileAccessError.
  uint16_t extendedError;
  ErrorNumber raised;
  // 512 after a refused cut, as the data write was not reached and the buffer is still full; 0
  // after a refused data write, since the buffer then already counts as emptied.
  uint16_t positionAfter;
};

TEST_F(LineWriterTest, RefusedWriteDuringWriteLineLeavesTheChannelOpen) {
  const RefusedCase cases[] = {
      {"cut refused, sharing", 1, 0x20, ErrorNumber::kPermissionDenied, 512},
      {"cut refused, access", 1, 5, ErrorNumber::kPathFileAccessError, 512},
      {"data refused, lock", 2, 0x21, ErrorNumber::kPermissionDenied, 0},
      {"data refused, access", 2, 5, ErrorNumber::kPathFileAccessError, 0},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenOut();
    Faults().Clear();
    Faults().Add(On(0x40, c.nth), DosError(5, c.extendedError));
    EXPECT_EQ(Write(2, std::string(511, 'z')), c.raised);  // 513 bytes
    ASSERT_TRUE(IsOpen(2));
    EXPECT_EQ(vorla::FindChannel(2)->position, c.positionAfter);
    // The flag is down even when the cut itself was refused, so the close does not ask for it
    // again.
    EXPECT_FALSE(vorla::FindChannel(2)->truncatePending);
    ASSERT_EQ(Close(2), std::nullopt);
  }
}

TEST_F(LineWriterTest, RefusedWriteDuringCloseRemovesTheChannel) {
  OpenOut();
  ASSERT_EQ(Write(2, "abc"), std::nullopt);
  Faults().Add(On(0x40, 2), DosError(5, 0x20));
  const uint16_t handle = Handle(2);
  ClearCalls();
  EXPECT_EQ(Close(2), ErrorNumber::kPermissionDenied);
  EXPECT_FALSE(IsOpen(2));
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
  EXPECT_EQ(Machine().calls.Calls().back().function, 0x3E);
  EXPECT_EQ(Machine().calls.Calls().back().handle, handle);
}

TEST_F(LineWriterTest, FailedMoveToTheEndRaises63AndKeepsTheChannelOpenOnce) {
  OpenOut();
  Faults().Add(On(0x42), DosError(6));
  EXPECT_EQ(Close(2), ErrorNumber::kBadRecordNumber);
  ASSERT_TRUE(IsOpen(2));
  // The fault has passed: the next close completes.
  EXPECT_EQ(Close(2), std::nullopt);
  EXPECT_FALSE(IsOpen(2));

  // When the move keeps failing, the second close gives the channel up, so
  // closing every channel at the end cannot meet it again.
  OpenOut();
  Faults().Clear();
  Faults().Add(On(0x42, 1, std::nullopt, true), DosError(6));
  EXPECT_EQ(Close(2), ErrorNumber::kBadRecordNumber);
  ASSERT_TRUE(IsOpen(2));
  EXPECT_EQ(Trap([] { vorla::CloseAllChannels(); }), ErrorNumber::kBadRecordNumber);
  EXPECT_FALSE(IsOpen(2));
  EXPECT_EQ(Machine().files.OpenProgramHandles(), 0);
}

TEST_F(LineWriterTest, FailedCloseIsTriedOnceMoreAndTheChannelRemoved) {
  OpenOut();
  const uint16_t handle = Handle(2);
  Faults().Add(On(0x3E), DosError(6, 0x21));
  ClearCalls();
  EXPECT_EQ(Close(2), ErrorNumber::kPermissionDenied);
  EXPECT_FALSE(IsOpen(2));
  int closes = 0;
  for (const pc::DosCall& call : Machine().calls.Calls()) {
    if (call.function == 0x3E && call.handle == handle) ++closes;
  }
  EXPECT_EQ(closes, 2);
}

TEST_F(LineWriterTest, CloseAllStopsAtTheFirstChannelThatFails) {
  dir_.Write("in.txt", "x");
  ASSERT_EQ(Open("i", 1, "\\in.txt"), std::nullopt);
  OpenOut(2);
  OpenOut(3, "third.txt");
  ASSERT_EQ(Write(2, "abc"), std::nullopt);
  // The count is tied to channel 2's handle: its second write is the data, of which 1 byte of 5 is
  // taken.
  Faults().Add(On(0x40, 2, Handle(2)), ShortWrite(1));
  ClearCalls();
  EXPECT_EQ(Trap([] { vorla::CloseAllChannels(); }), ErrorNumber::kDiskFull);
  EXPECT_FALSE(IsOpen(1));
  // Channel 1 is older and already closed, channel 2 is removed by its own failure, and channel 3,
  // the youngest, is not reached. The disk reset comes after the last close, so it is skipped too.
  EXPECT_FALSE(IsOpen(2));
  EXPECT_TRUE(IsOpen(3));
  for (const pc::DosCall& call : Machine().calls.Calls()) EXPECT_NE(call.function, 0x0D);
}

}  // namespace
}  // namespace vorla_test::textfile
