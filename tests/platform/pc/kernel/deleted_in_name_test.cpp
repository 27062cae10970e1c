// Deletes in name only, on a host directory and on a FAT image: after 41h
// the file is gone for every DOS call, while the drive keeps it until a
// rename onto its name replaces it in one step or the process ends.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/dos_file.h"
#include "platform/find_record.h"
#include "platform/pc/machine/machine.h"
#include "support/fat_tools.h"
#include "support/machine_rig.h"

namespace vorla_test::kernel {
namespace {

using platform::dos::Close;
using platform::dos::Create;
using platform::dos::Delete;
using platform::dos::FindFirst;
using platform::dos::FindNext;
using platform::dos::Open;
using platform::dos::Rename;

std::string Show(platform::DosAnswer answer) {
  return (answer.carry ? "carry " : "") + std::to_string(answer.ax);
}

// Drive C: on a host directory or on a FAT12 floppy image, with the host's
// view of its files.
class DriveUnderTest {
 public:
  explicit DriveUnderTest(bool image) {
    if (!image) return;
    image_ =
        vorla_test::TestImage::Make(vorla_test::ImageShape{"fat12"}, imageDir_.Path().string());
  }

  bool Image() const { return image_.has_value(); }

  void Put(const std::string& path, const std::string& bytes) {
    if (Image()) {
      image_->MakeDirectory("/ZUL");
      image_->Put("/" + path, bytes);
    } else {
      dir_.Write(path, bytes);
    }
  }
  // The file's bytes on the host, or none.
  std::optional<std::string> Get(const std::string& path) const {
    if (Image()) return image_->Exists("/" + path) ? image_->Get("/" + path) : std::nullopt;
    if (!dir_.Exists(path)) return std::nullopt;
    return dir_.Read(path);
  }
  std::vector<std::string> CheckerFindings() const {
    return Image() ? image_->CheckerFindings() : std::vector<std::string>{};
  }

  pc::MachineConfig Config() const {
    pc::MachineConfig config = vorla_test::TestConfig(dir_);
    if (Image()) {
      config.drives.front().hostPath = image_->Path();
      config.drives.front().kind = pc::DriveKind::kImage;
    }
    return config;
  }

 private:
  vorla_test::TempDir dir_;
  vorla_test::TempDir imageDir_;
  std::optional<vorla_test::TestImage> image_;
};

class DeletedInName : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !vorla_test::ToolsPresent()) {
      GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
    }
    drive_.emplace(GetParam());
  }

  // freeBytes: a directory drive's model of a smaller disk.
  void Boot(std::optional<uint64_t> freeBytes = std::nullopt) {
    pc::MachineConfig config = drive_->Config();
    if (!drive_->Image()) config.freeBytes = freeBytes;
    machine_ = std::make_unique<pc::Machine>(std::move(config));
    current_ = std::make_unique<pc::CurrentMachine>(*machine_);
  }
  void EndProcess() {
    machine_->files.CloseAllAtExit();
    current_.reset();
    machine_.reset();
  }

  void WriteNew(const char* path, const std::string& bytes) {
    const platform::DosAnswer created = Create(path, 0);
    ASSERT_FALSE(created.carry) << path;
    const platform::DosAnswer wrote =
        platform::dos::Write(created.ax, reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<uint16_t>(bytes.size()));
    EXPECT_EQ(Show(wrote), std::to_string(bytes.size()));
    EXPECT_FALSE(Close(created.ax).carry);
  }

  // The names find first and find next give for pattern.
  std::set<std::string> Found(const char* pattern) {
    platform::FindRecord record{};
    platform::dos::SetDiskTransferArea(reinterpret_cast<uint8_t*>(&record));
    std::set<std::string> names;
    for (platform::DosAnswer answer = FindFirst(pattern, 0); !answer.carry; answer = FindNext()) {
      names.insert(record.name);
    }
    return names;
  }

  std::optional<DriveUnderTest> drive_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::CurrentMachine> current_;
};

TEST_P(DeletedInName, IsGoneForDosAndReplacedInOneStepByARename) {
  drive_->Put("ZUL/HROUTE.SYS", "old\r\n");
  drive_->Put("ZUL/OTHER.TXT", "other\r\n");
  Boot();
  WriteNew("\\ZUL\\HROUTE.NEW", "new\r\n");
  ASSERT_EQ(Show(Delete("\\ZUL\\HROUTE.SYS")), "0");
  // DOS's answers for a file that is gone.
  const struct {
    const char* what = nullptr;
    platform::DosAnswer answer;
    const char* expected = nullptr;
  } gone[] = {
      {"open", Open("\\ZUL\\HROUTE.SYS", 0), "carry 2"},
      {"delete", Delete("\\ZUL\\HROUTE.SYS"), "carry 2"},
      {"rename from it", Rename("\\ZUL\\HROUTE.SYS", "\\ZUL\\X.SYS"), "carry 2"},
      {"find first by name", FindFirst("\\ZUL\\HROUTE.SYS", 0), "carry 2"},
  };
  for (const auto& c : gone) EXPECT_EQ(Show(c.answer), c.expected) << c.what;
  EXPECT_EQ(Found("\\ZUL\\*.*"), (std::set<std::string>{"HROUTE.NEW", "OTHER.TXT"}));
  // The drive still holds the old file until the rename replaces it.
  EXPECT_EQ(drive_->Get("ZUL/HROUTE.SYS"), "old\r\n");
  ASSERT_EQ(Show(Rename("\\ZUL\\HROUTE.NEW", "\\ZUL\\HROUTE.SYS")), "0");
  EXPECT_EQ(drive_->Get("ZUL/HROUTE.SYS"), "new\r\n");
  EXPECT_EQ(drive_->Get("ZUL/HROUTE.NEW"), std::nullopt);
  EXPECT_EQ(Found("\\ZUL\\*.*"), (std::set<std::string>{"HROUTE.SYS", "OTHER.TXT"}));
  EndProcess();
  EXPECT_EQ(drive_->Get("ZUL/HROUTE.SYS"), "new\r\n");
  EXPECT_EQ(drive_->Get("ZUL/OTHER.TXT"), "other\r\n");
  EXPECT_EQ(drive_->CheckerFindings(), std::vector<std::string>{});
}

TEST_P(DeletedInName, IsCarriedOutByACreateOfItsNameOrAtTheEnd) {
  drive_->Put("ZUL/A.TXT", "a\r\n");
  drive_->Put("ZUL/B.TXT", "b\r\n");
  drive_->Put("ZUL/C.TXT", "c\r\n");
  Boot();
  // A create of the name makes a new file in place of the old.
  ASSERT_EQ(Show(Delete("\\ZUL\\A.TXT")), "0");
  WriteNew("\\ZUL\\A.TXT", "again\r\n");
  EXPECT_EQ(drive_->Get("ZUL/A.TXT"), "again\r\n");
  // A rename onto the name that DOS refuses (its file is missing) leaves
  // the delete for the end.
  ASSERT_EQ(Show(Delete("\\ZUL\\B.TXT")), "0");
  EXPECT_EQ(Show(Rename("\\ZUL\\MISSING.TXT", "\\ZUL\\B.TXT")), "carry 2");
  ASSERT_EQ(Show(Delete("\\ZUL\\C.TXT")), "0");
  EXPECT_EQ(drive_->Get("ZUL/B.TXT"), "b\r\n");
  EndProcess();
  EXPECT_EQ(drive_->Get("ZUL/A.TXT"), "again\r\n");
  EXPECT_EQ(drive_->Get("ZUL/B.TXT"), std::nullopt);
  EXPECT_EQ(drive_->Get("ZUL/C.TXT"), std::nullopt);
  EXPECT_EQ(drive_->CheckerFindings(), std::vector<std::string>{});
}

// What DOS gives back when a file is deleted, the room of its data and (on
// a floppy's root directory, which has a fixed number of entries) of its
// directory entry, is there for the next write and create as soon as they
// need it.
TEST_P(DeletedInName, GivesItsRoomToTheNextWriteAndCreate) {
  Boot(300000);
  const std::string block(16384, 'x');
  const uint16_t full = Create("\\FULL.DAT", 0).ax;
  uint32_t written = 0;
  for (uint16_t got = 1; got > 0;) {
    got = platform::dos::Write(full, reinterpret_cast<const uint8_t*>(block.data()), 16384).ax;
    written += got;
  }
  EXPECT_FALSE(Close(full).carry);
  ASSERT_EQ(Show(Delete("\\FULL.DAT")), "0");
  const uint16_t next = Create("\\NEXT.DAT", 0).ax;
  for (uint32_t at = 0; at + 16384 <= written; at += 16384) {
    ASSERT_EQ(
        Show(platform::dos::Write(next, reinterpret_cast<const uint8_t*>(block.data()), 16384)),
        "16384")
        << "at " << at;
  }
  EXPECT_FALSE(Close(next).carry);
  ASSERT_EQ(Show(Delete("\\NEXT.DAT")), "0");
  if (!drive_->Image()) return;
  int made = 0;
  for (platform::DosAnswer answer{}; !answer.carry; ++made) {
    answer = Create(("\\F" + std::to_string(made) + ".TXT").c_str(), 0);
    if (!answer.carry) {
      EXPECT_FALSE(Close(answer.ax).carry);
    }
  }
  ASSERT_GT(made, 100);
  ASSERT_EQ(Show(Delete("\\F0.TXT")), "0");
  const platform::DosAnswer last = Create("\\LAST.TXT", 0);
  ASSERT_FALSE(last.carry) << last.ax;
  EXPECT_FALSE(Close(last.ax).carry);
  EndProcess();
  EXPECT_EQ(drive_->Get("F0.TXT"), std::nullopt);
  EXPECT_EQ(drive_->Get("LAST.TXT"), "");
  EXPECT_EQ(drive_->CheckerFindings(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Drives, DeletedInName, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Image") : std::string("Directory");
                         });

}  // namespace
}  // namespace vorla_test::kernel
