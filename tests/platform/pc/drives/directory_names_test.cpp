// How DOS names meet a directory drive's host names, as tables.
#include "platform/pc/drives/directory_names.h"

#include <gtest/gtest.h>

namespace {

using pc::drives::LetterCase;

// Follows names both ways between host and DOS: a host entry's name becomes an upper-case DOS name
// or stays invisible, and a name that DOS creates is given a letter case and spelled back for the
// host. That case comes from the directory's entries and then the directory's own name, but a
// renamed file looks at its old name first.
TEST(DirectoryNamesTest, HostEntriesDosCanSee) {
  const struct {
    const char* hostName;
    const char* dosName;  // nullptr: invisible
  } cases[] = {
      {"hroute.sys", "HROUTE.SYS"},
      {"HRoute.Sys", "HROUTE.SYS"},
      {"README", "README"},
      {"a b.txt", "A B.TXT"},
      {"12345678.123", "12345678.123"},
      {"longfilename.txt", nullptr},
      {"a.text", nullptr},
      {"a.b.c", nullptr},
      {"abc.", nullptr},
      {".bashrc", nullptr},
      {"ab .txt", nullptr},
      {" ab", nullptr},
      {"a+b", nullptr},
      {"what?", nullptr},
      {"new\nline", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostName);
    const auto name = pc::drives::DosNameOfHostEntry(c.hostName);
    // Presence is compared first, so a null expected name never reaches the text comparison below;
    // a mismatch ends the test at that row.
    ASSERT_EQ(name.has_value(), c.dosName != nullptr);
    if (name) {
      EXPECT_EQ(name->Text(), c.dosName);
    }
  }
}

// Entries vote by the case of their letters: a.txt and b.txt outvote C.TXT, giving lower case
// although the directory is X. Without a majority the directory's name decides, and without
// letters there the result is upper case.
TEST(DirectoryNamesTest, LetterCaseOfCreatedNames) {
  using Names = std::vector<std::string>;
  const struct {
    const char* what;
    Names entries;
    const char* directory;
    LetterCase expected;
  } created[] = {
      {"lower-case tree", {"hroute.sys", "readme"}, "system", LetterCase::kLower},
      {"upper-case tree", {"HROUTE.SYS"}, "SYSTEM", LetterCase::kUpper},
      {"majority wins", {"a.txt", "b.txt", "C.TXT"}, "X", LetterCase::kLower},
      {"entries without letters count for nothing", {"123", "hroute.sys"}, "", LetterCase::kLower},
      {"mixed names count for nothing", {"HRoute.sys", "README"}, "", LetterCase::kUpper},
      {"empty directory follows its own name", {}, "system", LetterCase::kLower},
      {"tie follows the directory", {"a", "B"}, "SYS", LetterCase::kUpper},
      {"empty root is upper case", {}, "", LetterCase::kUpper},
  };
  for (const auto& c : created) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pc::drives::CreatedNameCase(c.entries, c.directory), c.expected);
  }
  // A renamed file keeps the case of its old name; a mixed old name follows
  // the target directory.
  EXPECT_EQ(pc::drives::RenamedNameCase("hroute.new", {"HROUTE.NEW", "X.TXT"}, "SYSTEM"),
            LetterCase::kLower);
  EXPECT_EQ(pc::drives::RenamedNameCase("HROUTE.NEW", {"a", "b"}, "system"), LetterCase::kUpper);
  // With the mixed old name set aside, the two lower-case entries decide.
  EXPECT_EQ(pc::drives::RenamedNameCase("HRoute.New", {"a", "b"}, "system"), LetterCase::kLower);
  // Digits carry no case and there are no entries, so SYSTEM decides.
  EXPECT_EQ(pc::drives::RenamedNameCase("1234.567", {}, "SYSTEM"), LetterCase::kUpper);

  const pc::dos::DosName name = pc::dos::ParseComponent("HROUTE.SYS").name;
  EXPECT_EQ(pc::drives::HostSpelling(name, LetterCase::kLower), "hroute.sys");
  EXPECT_EQ(pc::drives::HostSpelling(name, LetterCase::kUpper), "HROUTE.SYS");
}

}  // namespace
