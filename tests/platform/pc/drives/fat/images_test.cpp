// The volume's limits on images made by mkfs.fat, read back with mtools and
// checked with fsck.fat: a read-only file, a write-protected image, a volume
// that fills up. (The whole program's runs on every kind of image are in
// ../image_drive_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/pc/drives/fat/engine_rig.h"
#include "support/fat_tools.h"
#include "support/route_model.h"
#include "support/temp_dir.h"

namespace vorla_test::fat {
namespace {

using platform::CriticalError;
using platform::DosError;

// A route file of lines with runs of repeats, about size bytes.
std::string RouteFile(size_t size) {
  // The loop looks at the size before it adds, so the text is never cut inside a line and may run
  // past size. RouteFile(20) gives 30 bytes, because i = 0 adds the 15 bytes of "ROUTE 0 VIA 0"
  // and its line end twice. When i is a multiple of 5 the line is written twice in a row, which
  // makes the repeats.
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
    // A skip raised in SetUp keeps the test body from running, so the tests need not ask for the
    // tools themselves.
    if (!ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  // An image holding the route file.
  std::optional<TestImage> Prepared(const ImageShape& shape, const std::string& route) {
    // An image that cannot be made comes back empty, for the caller's ASSERT_TRUE to stop the
    // test.
    std::optional<TestImage> image = TestImage::Make(shape, dir_.Path());
    if (!image) return image;
    // Each parent is made before what goes into it. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(image->MakeDirectory("/ZUL"));
    EXPECT_TRUE(image->MakeDirectory("/ZUL/SYSTEM"));
    EXPECT_TRUE(image->Put("/ZUL/SYSTEM/HROUTE.SYS", route));
    return image;
  }

  vorla_test::TempDir dir_;
};

using ImageLimits = ImageTest;

TEST_F(ImageLimits, ReadOnlyRouteFileRefusesTheDeleteAndKeepsItsBytes) {
  const std::string route = RouteFile(3000);
  std::optional<TestImage> image = Prepared({"read_only", 12, 1440}, route);
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->SetAttributes("+r", "/ZUL/SYSTEM/HROUTE.SYS"));
  {
    Mounted mounted = MountImage(image->Path());
    ASSERT_TRUE(mounted.volume);
    pc::fat::Volume& volume = *mounted.volume;
    // Until the block ends, route means this resolved place and hides the string of the same name,
    // which the comparison with Get uses again. Resolving needs no existing file: OTHER.SYS was
    // never put on the image, so the rename below cannot be refused for a target already there.
    const auto route = Resolve(volume, kRoutePath);
    const auto other = Resolve(volume, "\\ZUL\\OTHER.SYS");
    ASSERT_TRUE(route.Ok() && other.Ok());
    const auto found = volume.FindIn(route.value.directory, route.value.name);
    ASSERT_TRUE(found.Ok());
    // MayDelete puts the question alone, DeleteIn tries the deed; both must give the same refusal.
    EXPECT_EQ(volume.MayDelete(found.value).Error(), DosError::kAccessDenied);
    EXPECT_EQ(volume.DeleteIn(route.value.directory, route.value.name).Error(),
              DosError::kAccessDenied);
    // The program's opening for writing is refused the same way, by the
    // read-only bit the entry shows.
    EXPECT_NE(found.value.attributes & 0x01, 0);
    EXPECT_EQ(volume
                  .RenameIn(route.value.directory, route.value.name, other.value.directory,
                            other.value.name)
                  .Error(),
              DosError::kAccessDenied);
    EXPECT_TRUE(volume.Sync().Ok());
  }
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.SYS"), route);
  // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
  // the checker's lines.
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
  // The flag comes first, while the host file's mode still allows writing, so that the flag alone
  // protects it. The second pass drops the flag and relies on the mode; in the other order the
  // file would be read-only in both passes.
  for (const Way way : {Way{"write-protect flag", true}, Way{"read-only host file", false}}) {
    SCOPED_TRACE(way.name);
    // Read-only to the superuser too, whom the host would let write it.
    if (!way.flag) ::chmod(image->Path().c_str(), 0444);
    Mounted mounted = MountImage(image->Path(), false, way.flag);
    ASSERT_TRUE(mounted.volume);
    EXPECT_FALSE(mounted.volume->Writable());
    pc::fat::Volume& volume = *mounted.volume;
    const auto route = Resolve(volume, kRoutePath);
    const auto next = Resolve(volume, kNewPath);
    ASSERT_TRUE(route.Ok() && next.Ok());
    const pc::fat::Status created =
        volume.CreateIn(next.value.directory, next.value.name, 0).status;
    // Write protection answers with a fault, not a DOS refusal as the read-only file does, so this
    // is settled before Fault() is read.
    ASSERT_TRUE(created.IsFault());
    EXPECT_EQ(created.Fault(), (pc::fat::DiskFault{CriticalError::kWriteProtect,
                                                   pc::fat::DiskArea::kDirectory, true}));
    EXPECT_EQ(volume.DeleteIn(route.value.directory, route.value.name).Fault().code,
              CriticalError::kWriteProtect);
    EXPECT_EQ(volume
                  .RenameIn(route.value.directory, route.value.name, next.value.directory,
                            next.value.name)
                  .Fault()
                  .code,
              CriticalError::kWriteProtect);
    // Finding and opening must still work on a protected volume; the fault comes with the write.
    const auto found = volume.FindIn(route.value.directory, route.value.name);
    ASSERT_TRUE(found.Ok());
    auto opened = volume.OpenEntry(found.value);
    ASSERT_TRUE(opened.Ok());
    const uint8_t byte = 'x';
    EXPECT_EQ(mounted.volume->Write(opened.value, 0, &byte, 1).status.Fault().code,
              CriticalError::kWriteProtect);
    EXPECT_TRUE(mounted.volume->Close(opened.value).Ok());
    EXPECT_TRUE(mounted.volume->Sync().Ok());
  }
  ::chmod(image->Path().c_str(), 0644);
  // EXPECT_TRUE over == keeps a failure from printing two whole images, as EXPECT_EQ would.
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
  // The subtraction below is unsigned and would wrap to a huge filler if fewer than 37 clusters
  // were free. With 2700 free the filler is 2663 * 512 = 1363456 bytes, which ends exactly on a
  // cluster.
  ASSERT_GT(freeClusters, 37u);
  ASSERT_TRUE(image->Put("/FILLER.BIN", std::string(size_t{freeClusters - 37} * 512, 'f')));
  const std::string expected = vorla_test::ModelPass(route).newFile;
  // 37 clusters hold 18944 bytes; the model's file must be longer, or the write would end before
  // the space does.
  ASSERT_GT(expected.size(), 37u * 512);
  {
    Mounted mounted = MountImage(image->Path());
    ASSERT_TRUE(mounted.volume);
    ASSERT_EQ(mounted.volume->GetFreeSpace().freeClusters, 37u);
    const auto next = Resolve(*mounted.volume, kNewPath);
    ASSERT_TRUE(next.Ok());
    auto created = mounted.volume->CreateIn(next.value.directory, next.value.name, 0);
    ASSERT_TRUE(created.Ok());
    // The write stops at the end of the last cluster it could get.
    auto written =
        mounted.volume->Write(created.value, 0, reinterpret_cast<const uint8_t*>(expected.data()),
                              static_cast<uint32_t>(expected.size()));
    // Running out of space is no error status here: the result is Ok, and its value tells how many
    // bytes went in.
    ASSERT_TRUE(written.Ok());
    EXPECT_EQ(written.value, 37u * 512);
    EXPECT_TRUE(mounted.volume->Close(created.value).Ok());
    EXPECT_EQ(mounted.volume->GetFreeSpace().freeClusters, 0u);
  }
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.SYS"), route);
  EXPECT_EQ(image->Get("/ZUL/SYSTEM/HROUTE.NEW"), expected.substr(0, size_t{37} * 512));
  EXPECT_EQ(image->CheckerFindings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorla_test::fat
