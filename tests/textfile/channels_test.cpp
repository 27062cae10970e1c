// FindChannel: a channel's record by the low eight bits of its number, from
// its open to its close, whatever opens and closes around it.
#include "textfile_rig.h"

namespace vorla_test::textfile {
namespace {

using ChannelsTest = TextfileTest;

TEST_F(ChannelsTest, ARecordIsFoundFromItsOpenToItsClose) {
  dir_.Write("a.txt", "a\r\n");
  dir_.Write("c.txt", "c\r\n");
  for (const int number : {1, 3, 4, 200}) {
    SCOPED_TRACE(number);
    const auto channel = static_cast<vorla::Channel>(number);
    EXPECT_FALSE(IsOpen(channel));
    ASSERT_EQ(Open("i", channel, "\\a.txt"), std::nullopt);
    const vorla::ChannelRecord* record = vorla::FindChannel(channel);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(vorla::FindChannel(channel), record);
    EXPECT_EQ(vorla::FindChannel(static_cast<vorla::Channel>(channel + 256)), record);

    ASSERT_EQ(Open("o", 9, "\\b.txt"), std::nullopt);
    ASSERT_EQ(Close(channel), std::nullopt);
    EXPECT_FALSE(IsOpen(channel));
    ASSERT_NE(vorla::FindChannel(9), nullptr);
    EXPECT_EQ(vorla::FindChannel(9)->number, 9);

    // Opened again, on another file, while its neighbour stays open.
    ASSERT_EQ(Open("i", channel, "\\c.txt"), std::nullopt);
    ASSERT_NE(vorla::FindChannel(channel), nullptr);
    EXPECT_STREQ(vorla::FindChannel(channel)->fullPath, "C:\\C.TXT");
    EXPECT_FALSE(IsOpen(0));
    EXPECT_FALSE(IsOpen(256));
    ASSERT_EQ(Close(9), std::nullopt);
    ASSERT_EQ(Close(channel), std::nullopt);
    EXPECT_FALSE(IsOpen(9));
    EXPECT_FALSE(IsOpen(channel));
  }
}

}  // namespace
}  // namespace vorla_test::textfile
