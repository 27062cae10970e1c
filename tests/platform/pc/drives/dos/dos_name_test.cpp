// 8.3 names as DOS writes them, and patterns.
#include <gtest/gtest.h>

#include "platform/pc/drives/fat/short_name.h"

namespace fat_test {
namespace {

using pc::fat::ShortName;

std::string Bytes(const ShortName& name) {
  return std::string(name.bytes.data(), name.bytes.size());
}

TEST(ShortName, ParsesComponentsAsDosNames) {
  struct Case {
    const char* component;
    bool wildcards;
    const char* bytes;  // nullptr: refused
  };
  for (const Case c : {
           Case{"hroute.sys", false, "HROUTE  SYS"},
           Case{"HRoute.Sys", false, "HROUTE  SYS"},
           Case{"README", false, "README     "},
           Case{"A.B", false, "A       B  "},
           Case{"MY FILE.TX", false, "MY FILE TX "},
           Case{"\x82T\xE9.DAT", false, "\x82T\xE9     DAT"},
           Case{"NINECHARS", false, nullptr},
           Case{"NAME.LONG", false, nullptr},
           Case{"A.B.C", false, nullptr},
           Case{".SYS", false, nullptr},
           Case{"", false, nullptr},
           Case{"BAD+NAME", false, nullptr},
           Case{"TAB\tNAME", false, nullptr},
           Case{"*.*", false, nullptr},
           Case{"*.*", true, "???????????"},
           Case{"H*.S?S", true, "H???????S?S"},
           Case{"*X.SYS", true, nullptr},
       }) {
    SCOPED_TRACE(c.component);
    const auto name = ShortName::Parse(c.component, c.wildcards);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(name);
    } else {
      ASSERT_TRUE(name);
      EXPECT_EQ(Bytes(*name), c.bytes);
    }
  }
}

TEST(ShortName, TextAndMatching) {
  EXPECT_EQ(ShortName::Parse("hroute.sys")->Text(), "HROUTE.SYS");
  EXPECT_EQ(ShortName::Parse("readme")->Text(), "README");
  const ShortName pattern = *ShortName::Parse("H*.S?S", true);
  EXPECT_TRUE(pattern.Matches(*ShortName::Parse("HROUTE.SYS")));
  EXPECT_FALSE(pattern.Matches(*ShortName::Parse("HROUTE.NEW")));
  // "*" alone names the files without an extension only, as in DOS.
  EXPECT_FALSE(ShortName::Parse("*", true)->Matches(*ShortName::Parse("HROUTE.SYS")));
}

}  // namespace
}  // namespace fat_test
