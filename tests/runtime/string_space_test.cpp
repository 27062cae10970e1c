#include "runtime/string_space.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/machine_rig.h"

namespace {

using vorla::ErrorNumber;
using vorla::Text;
using vorla_test::OperationBench;
using vorla_test::TempDir;
using vorla_test::TestConfig;

class StringSpaceTest : public ::testing::Test {
 protected:
  // A small space of its own, so that exhaustion is quick to reach.
  void SetUpSpace(uint16_t capacity) {
    vorla::SetUpStringSpace(arena_ + 2, capacity);  // on an even, unaligned base
  }

  TempDir dir_;
  OperationBench bench_{TestConfig(dir_)};
  alignas(16) uint8_t arena_[70000] = {};
};

TEST_F(StringSpaceTest, ValueCostsLengthRoundedToEvenPlusTwo) {
  EXPECT_EQ(vorla::TextCostBytes(0), 0);
  EXPECT_EQ(vorla::TextCostBytes(1), 4);
  EXPECT_EQ(vorla::TextCostBytes(2), 4);
  EXPECT_EQ(vorla::TextCostBytes(3), 6);
  EXPECT_EQ(vorla::TextCostBytes(32767), 32770);

  SetUpSpace(100);
  EXPECT_FALSE(bench_.Trap([] {
    Text a = vorla::NewText(3);      // 6 bytes
    Text empty = vorla::NewText(0);  // nothing
    EXPECT_EQ(empty.slot, 0);
    EXPECT_EQ(vorla::StringSpaceFreeBytes(), 94);
    Text b = vorla::NewText(94 - 2);  // exactly what is left
    EXPECT_EQ(vorla::StringSpaceFreeBytes(), 0);
    vorla::KeepText(a);
    vorla::KeepText(b);
  }));
  EXPECT_EQ(bench_.Trap([] { vorla::NewText(1); }), ErrorNumber::kOutOfStringSpace);
}

TEST_F(StringSpaceTest, CompactionMakesRoomFromGivenBackValuesAndKeepsContents) {
  SetUpSpace(64);
  EXPECT_FALSE(bench_.Trap([] {
    Text a = vorla::CopyBytes(reinterpret_cast<const uint8_t*>("aaaaaaaaaa"), 10);
    vorla::KeepText(a);
    Text hole = vorla::NewText(20);
    Text b = vorla::CopyBytes(reinterpret_cast<const uint8_t*>("bbbbbbbbbb"), 10);
    vorla::KeepText(b);
    vorla::KeepText(hole);
    vorla::FreeText(hole);        // a hole in the middle: only compaction can use it
    Text c = vorla::NewText(26);  // needs the hole
    vorla::KeepText(c);
    EXPECT_EQ(vorla_test::TextBytes(a), "aaaaaaaaaa");
    EXPECT_EQ(vorla_test::TextBytes(b), "bbbbbbbbbb");
  }));
}

TEST_F(StringSpaceTest, TransientValuesAreGivenBackWhenAnOperationFails) {
  SetUpSpace(200);
  const uint16_t before = vorla::StringSpaceFreeBytes();
  EXPECT_EQ(bench_.Trap([] {
    vorla::NewText(50);
    vorla::NewText(50);
    vorla::NewText(500);  // fails: the two above were the operation's
  }),
            ErrorNumber::kOutOfStringSpace);
  EXPECT_EQ(vorla::StringSpaceFreeBytes(), before);
}

// Values have 31 places: the 32nd live value fails with the caller's number
// even with room to spare, a place given back in the middle is taken again,
// and compaction over places taken in any order keeps every value's bytes.
TEST_F(StringSpaceTest, ThirtyOneLiveValuesAtMost) {
  SetUpSpace(2000);
  std::vector<Text> values;
  EXPECT_FALSE(bench_.Trap([&] {
    for (int i = 0; i < 31; ++i) {
      const uint8_t byte = static_cast<uint8_t>('A' + i);
      values.push_back(vorla::CopyBytes(&byte, 1));
      vorla::KeepText(values.back());
    }
  }));
  EXPECT_EQ(bench_.Trap([] { vorla::NewText(1, ErrorNumber::kTooManyFiles); }),
            ErrorNumber::kTooManyFiles);
  EXPECT_EQ(bench_.Trap([] { vorla::NewText(1); }), ErrorNumber::kOutOfStringSpace);
  EXPECT_FALSE(bench_.Trap([&] {
    vorla::FreeText(values[7]);
    vorla::FreeText(values[20]);
    // Fills the space up to a few bytes, so that the value after it needs
    // the two holes that compaction brings together.
    Text big = vorla::NewText(static_cast<uint16_t>(vorla::StringSpaceFreeBytes() - 10));
    vorla::KeepText(big);
    values[7] = vorla::CopyBytes(reinterpret_cast<const uint8_t*>("xyz"), 3);
    vorla::KeepText(values[7]);
    vorla::FreeText(big);
  }));
  EXPECT_EQ(vorla_test::TextBytes(values[7]), "xyz");
  for (int i = 0; i < 31; ++i) {
    if (i == 7 || i == 20) continue;
    EXPECT_EQ(vorla_test::TextBytes(values[i]), std::string(1, static_cast<char>('A' + i))) << i;
  }
}

TEST_F(StringSpaceTest, CopyOfAValueSurvivesTheCompactionItCauses) {
  SetUpSpace(80);
  EXPECT_FALSE(bench_.Trap([] {
    Text filler = vorla::NewText(30);
    Text source = vorla::CopyBytes(reinterpret_cast<const uint8_t*>("0123456789"), 10);
    vorla::KeepText(source);
    vorla::KeepText(filler);
    vorla::FreeText(filler);
    Text copy = vorla::CopyText(source);  // only fits after compaction moves source
    vorla::KeepText(copy);
    EXPECT_EQ(vorla_test::TextBytes(copy), "0123456789");
    EXPECT_EQ(vorla_test::TextBytes(source), "0123456789");
  }));
}

// A kept copy is the variable's from the start, whether it went on top or
// only fitted after compaction: a failed operation gives back its own
// values, the plain copy among them, and leaves the kept copies alone.
TEST_F(StringSpaceTest, KeptCopiesSurviveAFailureThatGivesBackAPlainCopy) {
  SetUpSpace(80);
  Text source;
  Text onTop;
  Text afterCompaction;
  EXPECT_FALSE(bench_.Trap([&] {
    source = vorla::CopyBytes(reinterpret_cast<const uint8_t*>("0123456789"), 10);
    vorla::KeepText(source);
    Text filler = vorla::NewText(50);
    vorla::KeepText(filler);
    onTop = vorla::CopyKeptText(source);
    vorla::FreeText(filler);                        // a hole below the copy
    afterCompaction = vorla::CopyKeptText(source);  // only fits after compaction
  }));
  const uint16_t kept = vorla::StringSpaceFreeBytes();
  EXPECT_EQ(bench_.Trap([&] {
    vorla::CopyText(source);
    vorla::NewText(100);  // fails: the plain copy above was the operation's
  }),
            ErrorNumber::kOutOfStringSpace);
  EXPECT_EQ(vorla::StringSpaceFreeBytes(), kept);
  for (const Text value : {source, onTop, afterCompaction}) {
    EXPECT_EQ(vorla_test::TextBytes(value), "0123456789");
  }
}

// The copy out and the kept copy in one, only where the copy goes straight
// on top: there it is where CopyKeptText puts it, the bytes out as well;
// where a slot or the room without compaction is missing, nothing is done.
TEST_F(StringSpaceTest, CopyOutAndKeepTakesOnlyTheShortWay) {
  const std::string line = "the line, long enough for more than one piece of sixteen";
  struct Case {
    const char* name;
    uint16_t capacity;
    uint16_t hole;   // a given-back value below the source, for compaction
    bool fillSlots;  // every slot taken
    bool done;
  };
  for (const Case& c :
       {Case{"on top", 200, 0, false, true}, Case{"needs compaction", 200, 90, false, false},
        Case{"no slot", 400, 0, true, false}}) {
    SCOPED_TRACE(c.name);
    SetUpSpace(c.capacity);
    std::vector<uint8_t> out(100, 0xEE);
    EXPECT_FALSE(bench_.Trap([&] {
      Text hole = vorla::NewText(c.hole);
      vorla::KeepText(hole);
      const Text source = bench_.MakeText(line);
      vorla::KeepText(source);
      // The source and 30 more take all 31 slots.
      for (int i = 0; c.fillSlots && i < 30; ++i) vorla::KeepText(vorla::NewText(1));
      vorla::FreeText(hole);
      const uint16_t free = vorla::StringSpaceFreeBytes();
      Text copy{99};
      const bool done = vorla::CopyOutAndKeep(source, out.data(), out.size(), copy);
      EXPECT_EQ(done, c.done);
      if (done) {
        EXPECT_EQ(vorla_test::TextBytes(copy), line);
        EXPECT_EQ(std::string(out.begin(), out.begin() + line.size()), line);
        EXPECT_EQ(vorla::StringSpaceFreeBytes(), free - vorla::TextCostBytes(line.size()));
        vorla::ReleaseTransientTexts();  // the copy is kept: it stays
        EXPECT_EQ(vorla_test::TextBytes(copy), line);
      } else {
        EXPECT_EQ(copy.slot, 99);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(vorla::StringSpaceFreeBytes(), free);
      }
    }));
  }
}

// Giving back the value on top takes the top down at once, so the next
// value goes where it was; so too for a value that compaction has moved.
TEST_F(StringSpaceTest, TheValueOnTopGivesItsBytesBackAtOnce) {
  SetUpSpace(100);
  EXPECT_FALSE(bench_.Trap([&] {
    const Text a = bench_.MakeText("aaaa");
    Text hole = vorla::NewText(40);
    vorla::KeepText(hole);
    Text b = bench_.MakeText("bbbbbbbbbb");
    const uint8_t* const bBefore = vorla::TextData(b);
    vorla::FreeText(hole);
    Text big = vorla::NewText(50);  // only fits once compaction moves b down
    vorla::KeepText(big);
    const uint8_t* const bAfter = vorla::TextData(b);
    EXPECT_LT(bAfter, bBefore);
    EXPECT_EQ(vorla_test::TextBytes(b), "bbbbbbbbbb");
    const uint8_t* const bigAt = vorla::TextData(big);
    vorla::FreeText(big);
    Text again = vorla::NewText(50);
    EXPECT_EQ(vorla::TextData(again), bigAt);
    vorla::FreeText(again);
    vorla::FreeText(b);
    const Text c = vorla::NewText(10);
    EXPECT_EQ(vorla::TextData(c), bAfter);
    EXPECT_EQ(vorla_test::TextBytes(a), "aaaa");
  }));
}

TEST_F(StringSpaceTest, RecordsComeFromTheTopAndNeverMove) {
  SetUpSpace(2000);
  void* first = vorla::NewRecordBlock(600);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
  static_cast<uint8_t*>(first)[0] = 0x5A;
  EXPECT_FALSE(bench_.Trap([] {
    for (int i = 0; i < 50; ++i) {
      Text t = vorla::NewText(20);
      vorla::KeepText(t);
      vorla::FreeText(t);
    }
  }));
  EXPECT_EQ(static_cast<uint8_t*>(first)[0], 0x5A);
  EXPECT_EQ(vorla::NewRecordBlock(2000), nullptr);
  vorla::FreeRecordBlock(first);
  EXPECT_NE(vorla::NewRecordBlock(1900), nullptr);
}

}  // namespace

namespace {

// A block copy moves more bytes than the value holds: they must land only
// where nothing lives. Near a record, or with too little to read, the copy
// takes the exact length.
TEST_F(StringSpaceTest, BlockCopyLeavesNeighboursAlone) {
  struct Case {
    const char* name;
    uint16_t capacity;
    uint16_t readable;
  };
  const std::vector<Case> cases = {
      {"room for the block", 400, 200},
      {"a record right above the value", 100, 200},
      {"too little to read", 400, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpSpace(c.capacity);
    std::vector<uint8_t> source(200);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0x41 + i % 26);
    EXPECT_FALSE(bench_.Trap([&] {
      const Text below = bench_.MakeText("below");
      // A record taking the top, so that only a few bytes stay free above
      // the copy in the small space.
      auto* record = static_cast<uint8_t*>(vorla::NewRecordBlock(40));
      ASSERT_NE(record, nullptr);
      for (int i = 0; i < 40; ++i) record[i] = 0xEE;
      const Text copy = vorla::CopyBytesInBlock(source.data(), 25, c.readable);
      EXPECT_EQ(vorla_test::TextBytes(copy), std::string(source.begin(), source.begin() + 25));
      EXPECT_EQ(vorla_test::TextBytes(below), "below");
      for (int i = 0; i < 40; ++i) EXPECT_EQ(record[i], 0xEE) << i;
      const Text after = vorla::CopyBytes(source.data(), 3);
      EXPECT_EQ(vorla_test::TextBytes(after), "ABC");
      EXPECT_EQ(vorla_test::TextBytes(copy), std::string(source.begin(), source.begin() + 25));
    }));
  }
}

}  // namespace

namespace {

// A copy of a value made right below a record, with too little room above
// it for a whole block: the record keeps its bytes.
TEST_F(StringSpaceTest, CopyOfAValueBelowARecordLeavesTheRecordAlone) {
  SetUpSpace(300);
  EXPECT_FALSE(bench_.Trap([&] {
    auto* record = static_cast<uint8_t*>(vorla::NewRecordBlock(40));
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < 40; ++i) record[i] = 0xEE;
    const Text source = bench_.MakeText("a line of twenty-five by.");
    // Leaves 32 bytes free: the copy takes 28 of them.
    const Text filler = vorla::NewText(static_cast<uint16_t>(vorla::StringSpaceFreeBytes() - 34));
    vorla::KeepText(filler);
    ASSERT_EQ(vorla::StringSpaceFreeBytes(), 32);
    const Text copy = vorla::CopyText(source);
    EXPECT_EQ(vorla_test::TextBytes(copy), "a line of twenty-five by.");
    for (int i = 0; i < 40; ++i) EXPECT_EQ(record[i], 0xEE) << i;
  }));
}

// Equal means the same length and the same bytes, whatever lies past the
// values (a compare may look at more than the value holds) and wherever
// they lie, the last bytes of the space included.
TEST_F(StringSpaceTest, EqualValuesAreSameLengthAndBytesOnly) {
  SetUpSpace(400);
  EXPECT_FALSE(bench_.Trap([&] {
    for (const uint16_t length : {1, 2, 15, 16, 17, 63, 64, 65, 100}) {
      SCOPED_TRACE(length);
      std::string bytes(length, '\0');
      for (uint16_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(0x80 + i);
      Text a = bench_.MakeText(bytes);
      Text b = bench_.MakeText(bytes);
      EXPECT_TRUE(vorla::TextEqual(a, b));
      for (const uint16_t at :
           {uint16_t{0}, static_cast<uint16_t>(length / 2), static_cast<uint16_t>(length - 1)}) {
        std::string other = bytes;
        other[at] = static_cast<char>(other[at] ^ 0x01);
        Text c = bench_.MakeText(other);
        EXPECT_FALSE(vorla::TextEqual(a, c)) << "differs at " << at;
        vorla::FreeText(c);
      }
      Text shorter = bench_.MakeText(bytes.substr(0, length - 1));
      EXPECT_FALSE(vorla::TextEqual(a, shorter));
      vorla::FreeText(shorter);
      vorla::FreeText(a);
      vorla::FreeText(b);
    }
    Text empty;
    EXPECT_TRUE(vorla::TextEqual(empty, Text{}));
  }));
  // Two values at the very end of a space too small for a whole block past
  // them.
  SetUpSpace(42);
  EXPECT_FALSE(bench_.Trap([&] {
    Text a = bench_.MakeText("route line A");
    Text b = bench_.MakeText("route line A");
    Text c = bench_.MakeText("route line B");
    EXPECT_TRUE(vorla::TextEqual(a, b));
    EXPECT_FALSE(vorla::TextEqual(b, c));
  }));
}

}  // namespace
