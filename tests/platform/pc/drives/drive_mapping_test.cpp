// A drive's host side: what a --drive argument's path names, the one open
// of an image that the machine mounts, and the write protection a drive
// gets from the run and from its host file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/pc/drives/drive.h"
#include "platform/pc/drives/drive_mapping.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace {

using pc::DriveKind;
using pc::DriveMapping;
using pc::drives::DriveSetup;
using pc::drives::OpenDrive;
using pc::drives::ProbeDrive;
using pc::drives::VolumeOffset;
using vorla_test::ImageShape;
using vorla_test::TestImage;

class DriveMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorla_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  TestImage Image(const ImageShape& shape) {
    std::optional<TestImage> image = TestImage::Make(shape, dir_.Path());
    EXPECT_TRUE(image);
    return image ? *image : TestImage{};
  }

  vorla_test::TempDir dir_;
};

TEST_F(DriveMappingTest, ProbeTellsADirectoryAnImageAndItsPartition) {
  const TestImage floppy = Image({"floppy", 12, 1440});
  const TestImage disk = Image({"disk", 16, 32768, 512, 0, 2048});
  ASSERT_NE(disk.VolumeOffset(), 0u);
  struct Case {
    std::string text;
    DriveKind kind;
    std::string hostPath;
    uint32_t partition;
    uint64_t offset;
  };
  const Case cases[] = {
      {dir_.Path().string(), DriveKind::kDirectory, dir_.Path().string(), 0, 0},
      {floppy.Path(), DriveKind::kImage, floppy.Path(), 0, 0},
      {disk.Path(), DriveKind::kImage, disk.Path(), 0, disk.VolumeOffset()},
      {disk.Path() + "@1", DriveKind::kImage, disk.Path(), 1, disk.VolumeOffset()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const pc::drives::ProbedDrive probed = ProbeDrive('D', c.text);
    ASSERT_TRUE(probed.mapping) << probed.refusal;
    EXPECT_EQ(probed.mapping->letter, 'D');
    EXPECT_EQ(probed.mapping->kind, c.kind);
    EXPECT_EQ(probed.mapping->hostPath, std::filesystem::path(c.hostPath));
    EXPECT_EQ(probed.mapping->partition, c.partition);
    EXPECT_EQ(VolumeOffset(*probed.mapping), c.offset);
    EXPECT_EQ(probed.mapping->opened != nullptr, c.kind == DriveKind::kImage);
  }
}

TEST_F(DriveMappingTest, ProbeRefusesWhatIsNoDriveInOneLine) {
  const TestImage floppy = Image({"floppy", 12, 1440});
  const std::string text = dir_.File("notes.txt");
  dir_.Write("notes.txt", std::string(4096, 'x'));
  const std::string missing = dir_.File("missing");
  const std::pair<std::string, std::string> cases[] = {
      {missing, missing + " is not a directory or a disk image: it does not exist"},
      {floppy.Path() + "@0",
       "partitions are numbered 1 to 4 (leave @N out for a floppy image or the first FAT "
       "partition)"},
      {floppy.Path() + "@2",
       "partition number out of range (2; the image is one volume, without a partition table)"},
      {text, "not a FAT volume (no boot sector)"},
  };
  for (const auto& [path, refusal] : cases) {
    SCOPED_TRACE(path);
    const pc::drives::ProbedDrive probed = ProbeDrive('C', path);
    EXPECT_FALSE(probed.mapping);
    EXPECT_EQ(probed.refusal, refusal);
  }
}

// The machine mounts the probe's open of the image, not the path again:
// an image renamed away after the probe is still the drive, and where its
// volume lies stays recorded after the mount.
TEST_F(DriveMappingTest, TheMachineMountsTheImageTheProbeOpened) {
  const TestImage disk = Image({"disk", 16, 32768, 512, 0, 2048});
  pc::drives::ProbedDrive probed = ProbeDrive('C', disk.Path());
  ASSERT_TRUE(probed.mapping) << probed.refusal;
  ASSERT_EQ(::rename(disk.Path().c_str(), dir_.File("elsewhere.img").c_str()), 0);
  DriveMapping mapping = *probed.mapping;
  std::unique_ptr<pc::drives::Drive> drive = OpenDrive(mapping, DriveSetup{});
  ASSERT_TRUE(drive);
  EXPECT_FALSE(drive->WriteProtected());
  EXPECT_EQ(VolumeOffset(mapping), disk.VolumeOffset());
  EXPECT_EQ(VolumeOffset(*probed.mapping), disk.VolumeOffset()) << "copies share the open";
  // A mapping nobody probed is opened when the drive is, and records it.
  ASSERT_EQ(::rename(dir_.File("elsewhere.img").c_str(), disk.Path().c_str()), 0);
  DriveMapping unprobed{'D', disk.Path(), DriveKind::kImage};
  EXPECT_EQ(VolumeOffset(unprobed), 0u);
  EXPECT_TRUE(OpenDrive(unprobed, DriveSetup{}));
  EXPECT_EQ(VolumeOffset(unprobed), disk.VolumeOffset());
  DriveMapping gone{'E', dir_.File("missing.img"), DriveKind::kImage};
  EXPECT_FALSE(OpenDrive(gone, DriveSetup{}));
}

// Write protection is the run's to give at the mount, or the host file's:
// an image without its owner's write permission is write-protected.
TEST_F(DriveMappingTest, AnImageIsWriteProtectedByTheRunOrByItsHostFile) {
  const TestImage floppy = Image({"floppy", 12, 1440});
  struct Case {
    const char* name;
    bool writeProtect;
    mode_t mode;
    bool protectedDrive;
  };
  for (const Case& c :
       {Case{"writable", false, 0644, false}, Case{"--write-protect", true, 0644, true},
        Case{"read-only file", false, 0444, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(floppy.Path().c_str(), c.mode), 0);
    pc::drives::ProbedDrive probed = ProbeDrive('C', floppy.Path());
    ASSERT_TRUE(probed.mapping) << probed.refusal;
    DriveSetup setup;
    setup.writeProtect = c.writeProtect;
    const std::unique_ptr<pc::drives::Drive> drive = OpenDrive(*probed.mapping, setup);
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->WriteProtected(), c.protectedDrive);
  }
  ASSERT_EQ(::chmod(floppy.Path().c_str(), 0644), 0);
}

}  // namespace
