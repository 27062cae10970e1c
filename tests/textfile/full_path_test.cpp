// MakeFullPath as one table: what a path becomes, or the number it is
// refused with.
#include "textfile/full_path.h"

#include "textfile_rig.h"

namespace vorla_test::textfile {
namespace {

struct PathCase {
  std::string path;
  std::string full;  // empty when refused
  ErrorNumber error = ErrorNumber::kNone;
  bool wildcard = false;
  int lastComponent = -1;  // -1: not checked
};

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

const std::string kLong = Repeat("\\abcdefgh", 14);  // 126 bytes, "C:" + 126 = 128

const PathCase kCases[] = {
    // Drive, root and upper case.
    {"\\zul\\system\\hroute.sys", "C:\\ZUL\\SYSTEM\\HROUTE.SYS", {}, false, 14},
    {"\\ZUL\\SYSTEM\\HROUTE.SYS", "C:\\ZUL\\SYSTEM\\HROUTE.SYS"},
    {"c:\\zul", "C:\\ZUL", {}, false, 3},
    {"d:\\x", "D:\\X"},  // a drive of its own needs no current directory
    {"hroute.sys", "C:\\HROUTE.SYS", {}, false, 3},
    {"c:x", "C:\\X"},
    {"C:", "C:\\", {}, false, 3},
    {"", "C:\\"},
    // "/" separates as well and stays as written.
    {"\\dir/file", "C:\\DIR/FILE", {}, false, 7},
    // "." and "..".
    {"\\zul\\.\\system", "C:\\ZUL\\SYSTEM"},
    {"\\zul\\system\\..\\system\\x", "C:\\ZUL\\SYSTEM\\X"},
    {"\\zul\\.", "C:\\ZUL\\", {}, false, 7},
    {"\\zul\\..", "C:\\"},
    {"\\a\\b\\..\\..\\c", "C:\\C"},
    {".\\x", "C:\\X"},
    {"\\..", "", ErrorNumber::kBadFileName},
    {"..", "", ErrorNumber::kBadFileName},  // the current directory is the root
    {"\\a\\..\\..", "", ErrorNumber::kBadFileName},
    {"\\zul\\...", "", ErrorNumber::kBadFileName},
    {"\\.x", "", ErrorNumber::kBadFileName},
    {"\\..x", "", ErrorNumber::kBadFileName},
    // The 8.3 form.
    {"\\a.b.c", "", ErrorNumber::kBadFileName},
    {"\\abcdefgh.txt", "C:\\ABCDEFGH.TXT"},
    {"\\abcdefghijk", "C:\\ABCDEFGH.IJK"},
    {"\\abcdefghijklmn", "C:\\ABCDEFGH.IJK"},
    {"\\abcdefghi.txt", "", ErrorNumber::kBadFileName},
    {"\\a.text", "C:\\A.TEX"},
    {"\\directory\\f", "C:\\DIRECTOR.Y\\F"},
    // Bytes that stay, and bytes that are refused.
    {"\\a b", "C:\\A B"},
    {"\\\x80\xff\xe9", "C:\\\x80\xff\xe9"},
    {"\\a*.?", "C:\\A*.?", {}, true, 3},
    {"\\x\\?", "C:\\X\\?", {}, true, 5},
    {"\\a+b", "", ErrorNumber::kBadFileName},
    {"\\a,b", "", ErrorNumber::kBadFileName},
    {"\\a:b", "", ErrorNumber::kBadFileName},
    {"\\a;b", "", ErrorNumber::kBadFileName},
    {"\\a<b", "", ErrorNumber::kBadFileName},
    {"\\a=b", "", ErrorNumber::kBadFileName},
    {"\\a>b", "", ErrorNumber::kBadFileName},
    {"\\a[b", "", ErrorNumber::kBadFileName},
    {"\\a]b", "", ErrorNumber::kBadFileName},
    {"\\a|b", "", ErrorNumber::kBadFileName},
    {"\\a\"b", "", ErrorNumber::kBadFileName},
    {"\\a\tb", "", ErrorNumber::kBadFileName},
    {std::string("\\a\0b", 4), "", ErrorNumber::kBadFileName},
    {"\\a\x1f", "", ErrorNumber::kBadFileName},
    // At most 129 characters.
    {kLong + "\\", "C:" + Repeat("\\ABCDEFGH", 14) + "\\"},
    {kLong + "\\a", "", ErrorNumber::kBadFileName},
    {kLong + "\\.", "", ErrorNumber::kBadFileName},
    {Repeat("\\abcdefgh", 13) + "\\abcde.efg",
     "C:" + Repeat("\\ABCDEFGH", 13) + "\\ABCDE.EFG",
     {},
     false,
     120},
    {Repeat("\\abcdefgh", 13) + "\\abcdef.efg", "", ErrorNumber::kBadFileName},
    // A name that ends in its dot, and an empty component, stay as written.
    {"\\name.", "C:\\NAME.", {}, false, 3},
    {"\\a\\\\b", "C:\\A\\\\B", {}, false, 6},
    // Extension bytes that are dropped do not count.
    {Repeat("\\abcdefgh", 13) + "\\abcd.efghij", "C:" + Repeat("\\ABCDEFGH", 13) + "\\ABCD.EFG"},
    // A drive DOS does not have: its current directory cannot be read.
    {"q:x", "", ErrorNumber::kDeviceUnavailable},
};

class FullPathTest : public TextfileTest {};

TEST_F(FullPathTest, Table) {
  for (const PathCase& c : kCases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    const vorla::FullPath full = vorla::MakeFullPath(
        reinterpret_cast<const uint8_t*>(c.path.data()), static_cast<uint16_t>(c.path.size()));
    EXPECT_EQ(full.error, c.error);
    if (c.error != ErrorNumber::kNone) continue;
    EXPECT_EQ(std::string(full.text, full.length), c.full);
    EXPECT_EQ(full.text[full.length], '\0');
    EXPECT_EQ(full.wildcard, c.wildcard);
    if (c.lastComponent >= 0) {
      EXPECT_EQ(full.lastComponent, c.lastComponent);
    }
  }
}

// Every byte value as a name's second byte: refused exactly for the control
// bytes and the punctuation a name may not hold.
TEST_F(FullPathTest, RefusesExactlyTheControlBytesAndTheForbiddenPunctuation) {
  const std::string kRefused = "\"+,:;<=>[]|";
  for (int b = 0; b < 256; ++b) {
    if (b == '\\' || b == '/' || b == '.') continue;  // separators and dots have their own rules
    SCOPED_TRACE("byte " + std::to_string(b));
    const uint8_t path[] = {'\\', 'a', static_cast<uint8_t>(b)};
    const vorla::FullPath full = vorla::MakeFullPath(path, sizeof(path));
    const bool refused = b < 0x20 || kRefused.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(full.error, refused ? ErrorNumber::kBadFileName : ErrorNumber::kNone);
  }
}

TEST_F(FullPathTest, AsksDosForTheDriveOnlyWithoutOneAndTheDirectoryOnlyForARelativePath) {
  const auto run = [&](const std::string& path) {
    ClearCalls();
    vorla::MakeFullPath(reinterpret_cast<const uint8_t*>(path.data()),
                        static_cast<uint16_t>(path.size()));
    return Calls();
  };
  EXPECT_EQ(run("\\zul\\system\\hroute.sys"), std::vector<std::string>{"19h"});
  EXPECT_EQ(run("c:\\zul"), std::vector<std::string>{});
  EXPECT_EQ(run("hroute.sys"), (std::vector<std::string>{"19h", "47h"}));
  EXPECT_EQ(run("c:hroute.sys"), std::vector<std::string>{"47h"});
}

}  // namespace
}  // namespace vorla_test::textfile
