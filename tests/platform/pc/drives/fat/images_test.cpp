// The route job on a table of images made by mkfs.fat, read back with
// mtools and checked with fsck.fat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/pc/drives/fat/engine_rig.h"
#include "platform/pc/drives/fat/fat_tools.h"
#include "support/route_model.h"
#include "support/temp_dir.h"

namespace fat_test {
namespace {

using platform::CriticalError;
using platform::DosError;

// A route file of lines with runs of repeats, about size bytes.
std::string RouteFile(size_t size) {
  std::string bytes;
  for (uint32_t i = 0; bytes.size() < size; ++i) {
    const std::string line = "ROUTE " + std::to_string(i / 3) + " VIA " + std::to_string(i % 7);
    bytes += line + "\r\n";
    if (i % 5 == 0) bytes += line + "\r\n";
  }
  return bytes;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  // An image holding the route file.
  std::optional<TestImage> Prepared(const ImageShape& shape, const std::string& route) {
    std::optional<TestImage> image = TestImage::Make(shape, dir_.Path());
    if (!image) return image;
    EXPECT_TRUE(image->MakeDirectory("/ZUL"));
    EXPECT_TRUE(image->MakeDirectory("/ZUL/SYSTEM"));
    EXPECT_TRUE(image->Put("/ZUL/SYSTEM/HROUTE.SYS", route));
    return image;
  }

  vorla_test::TempDir dir_;
};

class Images : public ImageTest, public ::testing::WithParamInterface<ImageShape> {};

TEST_P(Images, RouteJobReplacesTheRouteFile) {
  const std::string route = RouteFile(GetParam().fatBits == 12 ? 40000 : 300000);
  std::optional<TestImage> image = Prepared(GetParam(), route);
  ASSERT_TRUE(image);
  const std::string expected = vorla_test::ModelPass(route).newFile;
  {
    Mounted mounted = MountImage(image->Path());
    ASSERT_TRUE(mounted.volume) << mounted.refusal.Text();
    const Replacement job = ReplaceRoute(*mounted.volume, expected);
    ASSERT_EQ(job.failedStep, "") << Describe(job.status);
    EXPECT_EQ(job.readBack, route);
  }
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.SYS"), expected);
  EXPECT_FALSE(image->Exists("/ZUL/SYSTEM/HROUTE.NEW"));
  EXPECT_NE(image->Listing("/ZUL/SYSTEM").find("2024-05-17  10:20"), std::string::npos)
      << image->Listing("/ZUL/SYSTEM");
  EXPECT_EQ(image->Attributes("/ZUL/SYSTEM/HROUTE.SYS"), "A");
  EXPECT_EQ(image->CheckerFindings(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Images,
    ::testing::Values(ImageShape{"fat12_floppy", 12, 1440},
                      ImageShape{"fat16_partition", 16, 32768, 512, 0, 2048},
                      ImageShape{"fat32_partition", 32, 40000, 512, 1, 2048},
                      ImageShape{"fat16_4096_byte_sectors", 16, 40000, 4096, 1},
                      ImageShape{"fat32_4096_byte_sectors", 32, 280000, 4096, 1}),
    [](const auto& info) { return info.param.name; });

using ImageLimits = ImageTest;

TEST_F(ImageLimits, ReadOnlyRouteFileRefusesTheDeleteAndKeepsBothFiles) {
  const std::string route = RouteFile(3000);
  std::optional<TestImage> image = Prepared({"read_only", 12, 1440}, route);
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->SetAttributes("+r", "/ZUL/SYSTEM/HROUTE.SYS"));
  const std::string expected = vorla_test::ModelPass(route).newFile;
  {
    Mounted mounted = MountImage(image->Path());
    ASSERT_TRUE(mounted.volume);
    const Replacement job = ReplaceRoute(*mounted.volume, expected);
    EXPECT_EQ(job.failedStep, "delete");
    EXPECT_EQ(job.status.Error(), DosError::kAccessDenied);
    // The program's opening for writing is refused the same way.
    auto opened = mounted.volume->Open(PathOf(kRoutePath), pc::fat::Access::kWrite);
    EXPECT_EQ(opened.status.Error(), DosError::kAccessDenied);
    EXPECT_EQ(mounted.volume->Rename(PathOf(kRoutePath), PathOf("\\ZUL\\OTHER.SYS")).Error(),
              DosError::kAccessDenied);
    EXPECT_TRUE(mounted.volume->Sync().Ok());
  }
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.SYS"), route);
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.NEW"), expected);
  EXPECT_EQ(image->CheckerFindings(), std::vector<std::string>{});
}

TEST_F(ImageLimits, WriteProtectedImageAnswersTheWriteProtectFaultAndStaysUnchanged) {
  const std::string route = RouteFile(3000);
  std::optional<TestImage> image = Prepared({"protected", 12, 1440}, route);
  ASSERT_TRUE(image);
  const std::string before = image->Bytes();
  struct Way {
    const char* name;
    bool flag;
  };
  for (const Way way : {Way{"write-protect flag", true}, Way{"read-only host file", false}}) {
    SCOPED_TRACE(way.name);
    // Read-only to the superuser too, whom the host would let write it.
    if (!way.flag) ::chmod(image->Path().c_str(), 0444);
    Mounted mounted = MountImage(image->Path(), false, way.flag);
    ASSERT_TRUE(mounted.volume);
    EXPECT_FALSE(mounted.volume->Writable());
    const Replacement job = ReplaceRoute(*mounted.volume, "X\r\n");
    EXPECT_EQ(job.readBack, route);
    EXPECT_EQ(job.failedStep, "create");
    ASSERT_TRUE(job.status.IsFault());
    EXPECT_EQ(job.status.Fault(), (pc::fat::DiskFault{CriticalError::kWriteProtect,
                                                      pc::fat::DiskArea::kDirectory, true}));
    EXPECT_EQ(mounted.volume->Delete(PathOf(kRoutePath)).Fault().code,
              CriticalError::kWriteProtect);
    EXPECT_EQ(mounted.volume->Rename(PathOf(kRoutePath), PathOf(kNewPath)).Fault().code,
              CriticalError::kWriteProtect);
    auto opened = mounted.volume->Open(PathOf(kRoutePath), pc::fat::Access::kReadWrite);
    ASSERT_TRUE(opened.Ok());
    const uint8_t byte = 'x';
    EXPECT_EQ(mounted.volume->Write(opened.value, 0, &byte, 1).status.Fault().code,
              CriticalError::kWriteProtect);
    EXPECT_TRUE(mounted.volume->Close(opened.value).Ok());
    EXPECT_TRUE(mounted.volume->Sync().Ok());
  }
  ::chmod(image->Path().c_str(), 0644);
  EXPECT_TRUE(image->Bytes() == before) << "the image changed";
}

TEST_F(ImageLimits, NearlyFullVolumeWritesUpToItsLastFreeClusterAndNoFurther) {
  const std::string route = RouteFile(60000);
  std::optional<TestImage> image = Prepared({"nearly_full", 12, 1440}, route);
  ASSERT_TRUE(image);
  // A filler leaves the volume 37 clusters (of 512 bytes) free.
  uint32_t freeClusters = 0;
  {
    Mounted mounted = MountImage(image->Path());
    ASSERT_TRUE(mounted.volume);
    freeClusters = mounted.volume->GetFreeSpace().freeClusters;
  }
  ASSERT_GT(freeClusters, 37u);
  ASSERT_TRUE(image->Put("/FILLER.BIN", std::string(size_t{freeClusters - 37} * 512, 'f')));
  const std::string expected = vorla_test::ModelPass(route).newFile;
  ASSERT_GT(expected.size(), 37u * 512);
  {
    Mounted mounted = MountImage(image->Path());
    ASSERT_TRUE(mounted.volume);
    ASSERT_EQ(mounted.volume->GetFreeSpace().freeClusters, 37u);
    const Replacement job = ReplaceRoute(*mounted.volume, expected);
    EXPECT_EQ(job.failedStep, "short write");
    EXPECT_EQ(mounted.volume->GetFreeSpace().freeClusters, 0u);
  }
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.SYS"), route);
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.NEW"), expected.substr(0, size_t{37} * 512));
  EXPECT_EQ(image->CheckerFindings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace fat_test
