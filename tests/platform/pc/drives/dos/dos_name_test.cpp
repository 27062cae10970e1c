// 8.3 names: components as DOS reads a path and as a directory holds them,
// their text, and patterns, as tables.
#include "platform/pc/drives/dos/dos_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using pc::dos::DosName;
using pc::dos::NameFit;
using pc::dos::NameStatus;
using pc::dos::ParseComponent;
using pc::dos::ParsedName;

// Checks how text becomes a fixed field of eight name and three extension bytes, padded with
// blanks, and how such fields turn back into text and match as patterns. ParseComponent does the
// conversion in two ways: by default it cuts parts that are too long, while the whole fit refuses
// them. The helpers expose the raw field and wrap the whole fit, so that the tables can compare
// plain strings.
std::string Bytes(const DosName& name) {
  return std::string(name.bytes.data(), name.bytes.size());
}

// A component taken whole, as a directory entry holds it: none when it is
// invalid, or a pattern where none is allowed.
std::optional<DosName> Whole(const char* component, bool wildcards = false) {
  const ParsedName parsed = ParseComponent(component, NameFit::kWhole);
  // A pattern parses successfully but has its own status, so it is let through only for a caller
  // that asked for wildcards.
  if (parsed.status == NameStatus::kOk || (wildcards && parsed.status == NameStatus::kWildcard)) {
    return parsed.name;
  }
  return std::nullopt;
}

// The default fit cuts each part separately: longfilename.text keeps LONGFILE and TEX. A star
// fills the rest of its part with question marks, so hr*.s?s gives HR, six question marks and S?S.
TEST(DosNameTest, ComponentsAsDosReadsThem) {
  const struct {
    const char* component;
    NameStatus status;
    const char* fcb;
  } cases[] = {
      {"hroute.sys", NameStatus::kOk, "HROUTE  SYS"},
      {"HROUTE.SYS", NameStatus::kOk, "HROUTE  SYS"},
      {"README", NameStatus::kOk, "README     "},
      {"abc.", NameStatus::kOk, "ABC        "},
      {"longfilename.text", NameStatus::kOk, "LONGFILETEX"},  // DOS cuts, it does not refuse
      {"a b.c", NameStatus::kOk, "A B     C  "},
      {"\x82t\xe9.x", NameStatus::kOk, "\x82T\xE9     X  "},  // bytes above 7Fh stay as they are
      {"*.*", NameStatus::kWildcard, "???????????"},
      {"hr*.s?s", NameStatus::kWildcard, "HR??????S?S"},
      {"a.b.c", NameStatus::kInvalid, ""},
      {"", NameStatus::kInvalid, ""},
      {".sys", NameStatus::kInvalid, ""},
      {"a+b", NameStatus::kInvalid, ""},
      {"a:b", NameStatus::kInvalid, ""},
      {"tab\there", NameStatus::kInvalid, ""},
      {" lead", NameStatus::kInvalid, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.component);
    const ParsedName parsed = ParseComponent(c.component);
    EXPECT_EQ(parsed.status, c.status);
    // For a refused component only the status is checked; nothing is expected of the name that
    // comes with it.
    if (c.status != NameStatus::kInvalid) {
      EXPECT_EQ(Bytes(parsed.name), c.fcb);
    }
  }
}

// NINECHARS and NAME.LONG are each one character over their part's limit and are refused here
// instead of cut. Allowing wildcards does not admit every pattern: *X.SYS, with a letter after the
// star, is still refused.
TEST(DosNameTest, WholeComponents) {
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
    const auto name = Whole(c.component, c.wildcards);
    // The null case is split off first because a null pointer cannot be compared as a string.
    if (c.bytes == nullptr) {
      EXPECT_FALSE(name);
    } else {
      ASSERT_TRUE(name);
      EXPECT_EQ(Bytes(*name), c.bytes);
    }
  }
}

TEST(DosNameTest, TextAndMatching) {
  EXPECT_EQ(Whole("hroute.sys")->Text(), "HROUTE.SYS");
  EXPECT_EQ(Whole("readme")->Text(), "README");
  // The pattern becomes H, seven question marks and S?S. HROUTE has only six letters, so the last
  // two question marks meet padding blanks and must accept them; HROUTE.NEW fails at the N of its
  // extension.
  const DosName pattern = *Whole("H*.S?S", true);
  EXPECT_TRUE(pattern.Matches(*Whole("HROUTE.SYS")));
  EXPECT_FALSE(pattern.Matches(*Whole("HROUTE.NEW")));
  // "*" alone names the files without an extension only, as in DOS.
  EXPECT_FALSE(Whole("*", true)->Matches(*Whole("HROUTE.SYS")));
}

// Blanks in a pattern must meet blanks in the name. ?.SYS leaves seven of them after its question
// mark, so HROUTE fails at its second letter, and * leaves the extension blank, which README
// satisfies.
TEST(DosNameTest, Patterns) {
  const auto name = [](const char* text) { return ParseComponent(text).name; };
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } patterns[] = {
      {"*.*", "HROUTE.SYS", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "HROUTE.SYS", false},
      {"HR*.SYS", "HROUTE.SYS", true},
      {"?.SYS", "HROUTE.SYS", false},
      {"HROUTE.S?S", "HROUTE.SYS", true},
      {"HROUTE.SYS", "HROUTE.SYS", true},
      {"HROUTE.NEW", "HROUTE.SYS", false},
  };
  for (const auto& c : patterns) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(name(c.pattern).Matches(name(c.name)), c.matches);
  }
}

}  // namespace
