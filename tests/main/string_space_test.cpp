#include "main/string_space.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_machine.h"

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
