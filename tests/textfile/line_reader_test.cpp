// The line rules, the end-of-file test and the reader's failures.
#include "textfile_rig.h"

namespace vorla_test::textfile {
namespace {

using Lines = std::vector<std::string>;

class LineReaderTest : public TextfileTest {
 protected:
  // Opens a file of these bytes on channel 1 for reading.
  void OpenWith(const std::string& bytes) {
    dir_.Write("t.txt", bytes);
    ASSERT_EQ(Open("i", 1, "\\t.txt"), std::nullopt);
  }

  // Reads lines with the end-of-file test and the read in one call.
  std::vector<std::string> ReadAllInOneCall(vorla::Channel channel) {
    std::vector<std::string> lines;
    EXPECT_EQ(Trap([&] {
                for (vorla::Text line; vorla::ReadLineUnlessAtEnd(channel, line);) {
                  lines.push_back(vorla_test::TextBytes(line));
                  vorla::FreeText(line);
                }
              }),
              std::nullopt);
    return lines;
  }

  int16_t AtEnd(vorla::Channel channel) {
    int16_t answer = 0;
    EXPECT_EQ(Trap([&] { answer = vorla::AtEndOfFile(channel); }), std::nullopt);
    return answer;
  }
};

struct RuleCase {
  std::string bytes;
  Lines lines;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::vector<RuleCase> RuleCases() {
  const std::string a511(511, 'a');
  const std::string a300(300, 'a');
  return {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\nB\r\n", {"A\nB"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\n\rB\r\n", {"A\n\n\rB"}},
      {"A\r\n\nB\r\n", {"A", "\nB"}},
      {"A\r\r\n", {"A", ""}},
      {"\r\n", {""}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {std::string("A\n\0B", 4), {"A\nB"}},        // a NUL after LF is dropped too
      {std::string("A\n\0\rB", 5), {"A\n", "B"}},  // and ends the after-LF state
      {std::string("\0", 1), {""}},
      {Bytes({0x09, 0x41, 0x1B, 0xFF, 0x0D, 0x0A}), {Bytes({0x09, 0x41, 0x1B, 0xFF})}},
      {"A\r\n\x1a"
       "B\r\n",
       {"A"}},
      {"A\x1a"
       "B",
       {"A"}},
      {"\x1a", {}},
      {"A\n\x1a", {"A\n"}},
      {"A\r\x1a\n", {"A"}},
      // CR LF split over two 512-byte buffers, and a lone CR at a buffer's end.
      {a511 + "\r\nB\r\n", {a511, "B"}},
      {a511 + "\rB", {a511, "B"}},
      {a511 + "\n\rB", {a511 + "\n\rB"}},
      // Longer than the 255-byte piece and than one buffer.
      {a300 + "\r\n" + std::string(1200, 'b') + "\n" + "c", {a300, std::string(1200, 'b') + "\nc"}},
  };
}

// Lines at a 512-byte buffer's end and across it, the piece's length and
// one byte more: each case needs a fresh string space, as a run of longer
// lines in one test would leave too little of it.
std::vector<RuleCase> BufferEndCases() {
  return {
      // CR LF as the buffer's last two bytes, and a line in its last 16.
      {std::string(510, 'a') + "\r\nB", {std::string(510, 'a'), "B"}},
      {std::string(500, 'a') + "\r\nabcdef\r\nB", {std::string(500, 'a'), "abcdef", "B"}},
      // A line that runs out of data in one buffer and ends in the next: by
      // CR LF, by a CR LF as the next buffer's first bytes, by an LF, a
      // Ctrl-Z or the end of the file there.
      {std::string(500, 'a') + "\r\n" + std::string(20, 'x') + "\r\nB",
       {std::string(500, 'a'), std::string(20, 'x'), "B"}},
      {std::string(512, 'a') + "\r\nB", {std::string(512, 'a'), "B"}},
      {std::string(512, 'a') + "\nx\r\n", {std::string(512, 'a') + "\nx"}},
      {std::string(512, 'a') + "\x1a" + "B", {std::string(512, 'a')}},
      {std::string(512, 'a'), {std::string(512, 'a')}},
      // A short line that runs out of data: a CR LF as the next buffer's
      // first bytes, a Ctrl-Z or the end of the file there, a rest too long
      // for the piece, and rests that end by a lone CR or hold an LF.
      {std::string(500, 'a') + "\r\n" + std::string(10, 'x') + "\r\nB",
       {std::string(500, 'a'), std::string(10, 'x'), "B"}},
      {std::string(500, 'a') + "\r\n" + std::string(10, 'x') + "\x1a" + "B",
       {std::string(500, 'a'), std::string(10, 'x')}},
      {std::string(500, 'a') + "\r\n" + std::string(10, 'x'),
       {std::string(500, 'a'), std::string(10, 'x')}},
      {std::string(500, 'a') + "\r\n" + std::string(10, 'x') + std::string(250, 'y') + "\r\nB",
       {std::string(500, 'a'), std::string(10, 'x') + std::string(250, 'y'), "B"}},
      {std::string(500, 'a') + "\r\n" + std::string(10, 'x') + "y\rz",
       {std::string(500, 'a'), std::string(10, 'x') + "y", "z"}},
      {std::string(500, 'a') + "\r\n" + std::string(10, 'x') + "y\nz\r\n",
       {std::string(500, 'a'), std::string(10, 'x') + "y\nz"}},
      // The piece's length, and one byte more.
      {std::string(255, 'p') + "\r\n" + std::string(256, 'q') + "\r\n",
       {std::string(255, 'p'), std::string(256, 'q')}},
  };
}

TEST_F(LineReaderTest, LineRules) {
  for (const RuleCase& c : RuleCases()) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 40)));
    OpenWith(c.bytes);
    EXPECT_TRUE(ReadAll(1) == c.lines);
    EXPECT_EQ(AtEnd(1), -1);
    EXPECT_EQ(Trap([] { vorla::ReadLine(1); }), ErrorNumber::kInputPastEnd);
    ASSERT_EQ(Close(1), std::nullopt);
  }
}

// The end-of-file test and the read in one call give the same lines.
TEST_F(LineReaderTest, ReadLineUnlessAtEndFollowsTheSameRules) {
  for (const RuleCase& c : RuleCases()) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 40)));
    OpenWith(c.bytes);
    EXPECT_TRUE(ReadAllInOneCall(1) == c.lines);
    ASSERT_EQ(Close(1), std::nullopt);
  }
}

class LineReaderBufferEndTest : public LineReaderTest,
                                public ::testing::WithParamInterface<RuleCase> {};

TEST_P(LineReaderBufferEndTest, LinesAsTheRulesSay) {
  OpenWith(GetParam().bytes);
  EXPECT_TRUE(ReadAll(1) == GetParam().lines);
  EXPECT_EQ(AtEnd(1), -1);
  ASSERT_EQ(Close(1), std::nullopt);
  OpenWith(GetParam().bytes);
  EXPECT_TRUE(ReadAllInOneCall(1) == GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReaderBufferEndTest, ::testing::ValuesIn(BufferEndCases()));

TEST_F(LineReaderTest, DosIsAskedForWholeBuffers) {
  OpenWith(std::string(600, 'x') + "\r\n");
  ClearCalls();
  EXPECT_EQ(ReadAll(1), Lines{std::string(600, 'x')});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"3Fh:512", "3Fh:512", "3Fh:512"}));
  // At the end no more reads are made.
  ClearCalls();
  EXPECT_EQ(AtEnd(1), -1);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(LineReaderTest, AtEndOfFileConsumesNothing) {
  OpenWith("A\r\nB");
  EXPECT_EQ(AtEnd(1), 0);
  EXPECT_EQ(AtEnd(1), 0);
  EXPECT_EQ(ReadAll(1), (Lines{"A", "B"}));
  // Found by the low eight bits, with no range check of its own.
  dir_.Write("u.txt", "x");
  ASSERT_EQ(Open("i", 3, "\\u.txt"), std::nullopt);
  EXPECT_EQ(AtEnd(3 + 256), 0);
}

TEST_F(LineReaderTest, ChannelChecks) {
  OpenWith("x");
  ASSERT_EQ(Open("o", 2, "\\out.txt"), std::nullopt);
  const auto read = [&](vorla::Channel c) { return Trap([c] { vorla::ReadLine(c); }); };
  const auto atEnd = [&](vorla::Channel c) { return Trap([c] { vorla::AtEndOfFile(c); }); };
  EXPECT_EQ(read(0), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(read(257), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(read(3), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(read(2), ErrorNumber::kInputPastEnd);
  EXPECT_EQ(atEnd(3), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(atEnd(2), ErrorNumber::kBadFileMode);
  // Both in one call: the end-of-file test's errors first, then the read's
  // range check of a number whose low eight bits found the channel.
  const auto both = [&](vorla::Channel c) {
    vorla::Text line;
    return Trap([c, &line] { vorla::ReadLineUnlessAtEnd(c, line); });
  };
  EXPECT_EQ(both(3), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(both(2), ErrorNumber::kBadFileMode);
  EXPECT_EQ(both(257), ErrorNumber::kBadFileNumber);
  EXPECT_EQ(both(1), std::nullopt);
  // At the end it answers false with no error, whatever the number's range.
  vorla::Text line;
  bool more = true;
  EXPECT_EQ(Trap([&] { more = vorla::ReadLineUnlessAtEnd(257, line); }), std::nullopt);
  EXPECT_FALSE(more);
}

// A number out of range whose low eight bits find the channel raises before
// anything is taken, the common line as well as any other: the line is
// still there for the right number.
TEST_F(LineReaderTest, ReadLineUnlessAtEndChecksTheRangeBeforeTakingTheLine) {
  const std::vector<RuleCase> cases = {{"common\r\nnext\r\n", {"common", "next"}},
                                       {"lone CR\rnext", {"lone CR", "next"}}};
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    OpenWith(c.bytes);
    vorla::Text line;
    EXPECT_EQ(Trap([&] { vorla::ReadLineUnlessAtEnd(257, line); }), ErrorNumber::kBadFileNumber);
    EXPECT_EQ(ReadAllInOneCall(1), c.lines);
    ASSERT_EQ(Close(1), std::nullopt);
  }
}

// Fills the string space with kept values until about `free` bytes are left.
void LeaveFree(int free) {
  while (vorla::StringSpaceFreeBytes() > free + 40) {
    const int rest = vorla::StringSpaceFreeBytes() - free - 2;
    vorla::KeepText(vorla::NewText(static_cast<uint16_t>(rest > 32000 ? 32000 : rest)));
  }
}

TEST_F(LineReaderTest, LineThatFitsThePieceTakesOneValueOfItsLength) {
  OpenWith(std::string(255, 'p') + "\r\n" + std::string(256, 'q') + "\r\n");
  ASSERT_EQ(Trap([] { LeaveFree(300); }), std::nullopt);
  ASSERT_GE(vorla::StringSpaceFreeBytes(), vorla::TextCostBytes(255));
  ASSERT_LT(vorla::StringSpaceFreeBytes(), 2 * vorla::TextCostBytes(255));
  Raised raised;
  const Lines lines = ReadAll(1, &raised);
  // 255 bytes need 258; 256 bytes need the 255 so far and the extended copy.
  EXPECT_EQ(lines, Lines{std::string(255, 'p')});
  EXPECT_EQ(raised, ErrorNumber::kOutOfStringSpace);
}

TEST_F(LineReaderTest, LongLineNeedsTwoCopiesAndMeets14BeforeItsEnd) {
  OpenWith(std::string(20000, 'a') + "\r\n" + std::string(40000, 'b') + "\r\n");
  Raised raised;
  const Lines lines = ReadAll(1, &raised);
  EXPECT_EQ(lines, Lines{std::string(20000, 'a')});
  EXPECT_EQ(raised, ErrorNumber::kOutOfStringSpace);
  // The failure gave back every value the collection had made.
  EXPECT_GT(vorla::StringSpaceFreeBytes(), 60000);
  EXPECT_TRUE(IsOpen(1));
}

struct ReadFailureCase {
  const char* what;
  uint16_t dosError;
  uint16_t extendedError;
  ErrorNumber raised;
};

TEST_F(LineReaderTest, RefusedReadLeavesTheChannelOpen) {
  const ReadFailureCase cases[] = {
      {"sharing violation", 5, 0x20, ErrorNumber::kPermissionDenied},
      {"lock violation", 33, 0x21, ErrorNumber::kPermissionDenied},
      {"access denied", 5, 5, ErrorNumber::kPathFileAccessError},
      {"invalid handle", 6, 6, ErrorNumber::kPathFileAccessError},
  };
  for (const ReadFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith("A\r\n");
    Faults().Clear();
    Faults().Add(On(0x3F), DosError(c.dosError, c.extendedError));
    EXPECT_EQ(Trap([] { vorla::AtEndOfFile(1); }), c.raised);
    ASSERT_TRUE(IsOpen(1));
    EXPECT_TRUE(vorla::FindChannel(1)->moreData);
    EXPECT_EQ(ReadAll(1), Lines{"A"});  // the fault fired once
    ASSERT_EQ(Close(1), std::nullopt);
  }
}

}  // namespace
}  // namespace vorla_test::textfile
