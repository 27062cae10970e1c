// DeleteFiles and RenameFile: their checks, DOS's answers and the files
// they leave.
#include <sys/stat.h>

#include "textfile_rig.h"

namespace vorla_test::textfile {
namespace {

// A second drive D:, made before the machine that maps it.
struct SecondDrive {
  vorla_test::TempDir other_;
};

// The order of the bases matters: C++ builds them left to right, so other_ exists before the
// TextfileTest constructor receives the lambda that reads it. As a member of this class it would
// be built after both bases.
class DeleteRenameTest : public SecondDrive, public TextfileTest {
 protected:
  DeleteRenameTest()
      : TextfileTest([this](pc::MachineConfig& config) {
          config.drives.push_back(pc::DriveMapping{'D', other_.Path()});
        }) {}

  // Gives nullopt when nothing was raised. The text is made before Trap, so only DeleteFiles runs
  // under it.
  Raised Delete(const std::string& path) {
    const vorla::Text p = T(path);
    return Trap([&] { vorla::DeleteFiles(p); });
  }
  Raised Rename(const std::string& from, const std::string& to) {
    const vorla::Text a = T(from);
    const vorla::Text b = T(to);
    return Trap([&] { vorla::RenameFile(a, b); });
  }
  // Whether the host file is left once the process has ended, as a file
  // deleted stays on the host until then.
  bool LeftAtEnd(const std::string& relative) {
    // Ends the process's files as a side effect, so a test that still needs an open channel asks
    // dir_.Exists directly.
    Machine().files.CloseAllAtExit();
    return dir_.Exists(relative);
  }
  void MakeReadOnly(const std::string& relative) {
    // Mode 0444 takes the write permission from everyone. A failed ASSERT here leaves only this
    // helper, and the calling test runs on.
    ASSERT_EQ(::chmod((dir_.Path() / relative).c_str(), 0444), 0);
  }
};

TEST_F(DeleteRenameTest, DeleteOneFileInEitherCase) {
  dir_.Write("zul/system/hroute.sys", "x");
  dir_.Write("zul/system/keep.sys", "y");
  EXPECT_EQ(Delete("\\ZUL\\SYSTEM\\HROUTE.SYS"), std::nullopt);
  EXPECT_FALSE(LeftAtEnd("zul/system/hroute.sys"));
  // Written anew because the first delete took it; the lower-case path must now find the same host
  // file.
  dir_.Write("zul/system/hroute.sys", "x");
  EXPECT_EQ(Delete("\\zul\\system\\hroute.sys"), std::nullopt);
  EXPECT_FALSE(LeftAtEnd("zul/system/hroute.sys"));
  EXPECT_TRUE(dir_.Exists("zul/system/keep.sys"));
  // Nothing left to match is a failure, not a silent success.
  EXPECT_EQ(Delete("\\zul\\system\\hroute.sys"), ErrorNumber::kFileNotFound);
  // A missing directory is also file not found here, whereas RenameFile raises path not found for
  // one.
  EXPECT_EQ(Delete("\\zul\\none\\x"), ErrorNumber::kFileNotFound);
  EXPECT_EQ(Delete("\\zul\\a+b"), ErrorNumber::kBadFileName);
}

TEST_F(DeleteRenameTest, DeleteWithWildcardsTakesEveryMatch) {
  for (const char* name : {"a.tmp", "b.tmp", "c.txt", "ab.tmp"}) dir_.Write(name, "x");
  ClearCalls();
  EXPECT_EQ(Delete("\\*.tmp"), std::nullopt);
  EXPECT_FALSE(LeftAtEnd("a.tmp"));
  EXPECT_FALSE(LeftAtEnd("b.tmp"));
  EXPECT_FALSE(LeftAtEnd("ab.tmp"));
  EXPECT_TRUE(dir_.Exists("c.txt"));
  const std::vector<std::string> calls = Calls();
  // Three matches, a, b and ab, make three 41h calls. 1Ah must come before 4Eh, as it sets the
  // area where the search puts what it finds, and the closing 4Fh is the search that finds no
  // more.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "41h"), 3);
  EXPECT_EQ(calls[1], "1Ah");
  EXPECT_EQ(calls[2], "4Eh");
  EXPECT_EQ(calls.back(), "4Fh");
  // Each delete names the found file by its full path.
  for (const pc::DosCall& call : Machine().calls.Calls()) {
    if (call.function == 0x41) {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(call.path.rfind("C:\\", 0), 0u) << call.path;
    }
  }

  dir_.Write("one.dat", "x");
  EXPECT_EQ(Delete("\\on?.dat"), std::nullopt);
  EXPECT_FALSE(LeftAtEnd("one.dat"));
}

TEST_F(DeleteRenameTest, ReadOnlyFileRaises75AndOpenFile55) {
  dir_.Write("ro.txt", "x");
  MakeReadOnly("ro.txt");
  EXPECT_EQ(Delete("\\ro.txt"), ErrorNumber::kPathFileAccessError);
  EXPECT_TRUE(dir_.Exists("ro.txt"));

  dir_.Write("open.txt", "x");
  ASSERT_EQ(Open("i", 1, "\\open.txt"), std::nullopt);
  // The open file is recognised although the case differs, and in the next line also when a
  // wildcard finds it.
  EXPECT_EQ(Delete("\\OPEN.TXT"), ErrorNumber::kFileAlreadyOpen);
  EXPECT_EQ(Delete("\\op*.*"), ErrorNumber::kFileAlreadyOpen);
  EXPECT_TRUE(dir_.Exists("open.txt"));
  EXPECT_TRUE(IsOpen(1));
}

TEST_F(DeleteRenameTest, OtherDeleteRefusalRaises53) {
  dir_.Write("a.txt", "x");
  // The file exists, so the search can find it and the refusal comes from 41h itself.
  Faults().Add(On(0x41), DosError(2));
  EXPECT_EQ(Delete("\\a.txt"), ErrorNumber::kFileNotFound);
}

TEST_F(DeleteRenameTest, RenameGivesTheNewName) {
  dir_.Write("zul/system/hroute.new", "data");
  EXPECT_EQ(Rename("\\zul\\system\\hroute.new", "\\zul\\system\\hroute.sys"), std::nullopt);
  EXPECT_EQ(dir_.Read("zul/system/hroute.sys"), "data");
  EXPECT_FALSE(dir_.Exists("zul/system/hroute.new"));
}

TEST_F(DeleteRenameTest, RenameChecksTheNewPathFirst) {
  dir_.Write("old.txt", "x");
  dir_.Write("busy.txt", "y");
  ASSERT_EQ(Open("i", 1, "\\busy.txt"), std::nullopt);
  ClearCalls();
  EXPECT_EQ(Rename("\\*.txt", "\\new.txt"), ErrorNumber::kBadFileName);
  EXPECT_EQ(Rename("\\old.txt", "\\n?w.txt"), ErrorNumber::kBadFileName);
  // Both paths are at fault here: "a+b" is a bad name and busy.txt is open. Getting file already
  // open shows that the new path is judged first.
  EXPECT_EQ(Rename("\\a+b", "\\busy.txt"), ErrorNumber::kFileAlreadyOpen);
  EXPECT_EQ(Rename("\\busy.txt", "\\x.txt"), ErrorNumber::kFileAlreadyOpen);
  EXPECT_EQ(Rename("\\old.txt", "\\a;b"), ErrorNumber::kBadFileName);
  // Each of the five renames must be refused before DOS is asked to rename (56h).
  for (const pc::DosCall& call : Machine().calls.Calls()) EXPECT_NE(call.function, 0x56);
}

TEST_F(DeleteRenameTest, RenameMapsDosAnswers) {
  dir_.Write("old.txt", "x");
  dir_.Write("taken.txt", "y");
  EXPECT_EQ(Rename("\\old.txt", "\\taken.txt"), ErrorNumber::kFileAlreadyExists);
  EXPECT_EQ(dir_.Read("taken.txt"), "y");
  EXPECT_TRUE(dir_.Exists("old.txt"));
  EXPECT_EQ(Rename("\\none.txt", "\\n.txt"), ErrorNumber::kFileNotFound);
  EXPECT_EQ(Rename("\\nodir\\old.txt", "\\n.txt"), ErrorNumber::kPathNotFound);
  // D: is mapped by the fixture, so the refusal is about crossing drives and not about a drive
  // that is absent.
  EXPECT_EQ(Rename("\\old.txt", "d:\\old.txt"), ErrorNumber::kRenameAcrossDisks);
  // Code 18 is injected into 56h, since the files here would not bring it about; old.txt must
  // outlast this refusal as well.
  Faults().Add(On(0x56), DosError(18));
  EXPECT_EQ(Rename("\\old.txt", "\\n.txt"), ErrorNumber::kIllegalFunctionCall);
  EXPECT_TRUE(dir_.Exists("old.txt"));
}

}  // namespace
}  // namespace vorla_test::textfile
