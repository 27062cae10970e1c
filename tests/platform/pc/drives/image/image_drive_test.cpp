// The whole program on disk images: vorla's DOS on an image drive replaces
// the route file, answers DOS's errors where an image sets them, and leaves
// every image clean for fsck.fat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc/drives/fat/raw_volume.h"
#include "platform/pc/host/host_calls.h"
#include "support/fat_tools.h"
#include "support/machine_rig.h"
#include "support/process.h"
#include "support/route_model.h"

namespace {

using vorla_test::ImageShape;
using vorla_test::TestImage;

std::string RouteFile() {
  std::string bytes;
  for (int i = 0; i < 900; ++i) {
    const std::string line = "STOP " + std::to_string(i / 3) + " LINE " + std::to_string(i % 4);
    bytes += line + "\r\n" + (i % 7 == 0 ? line + "\r\n" : "");
  }
  return bytes;
}

class ImageRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorla_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  // An image with the route file in \ZUL\SYSTEM.
  TestImage Image(const ImageShape& shape, const std::string& route) {
    std::optional<TestImage> image = TestImage::Make(shape, dir_.Path());
    EXPECT_TRUE(image);
    if (!image) return TestImage{};
    EXPECT_TRUE(image->MakeDirectory("/ZUL"));
    EXPECT_TRUE(image->MakeDirectory("/ZUL/SYSTEM"));
    EXPECT_TRUE(image->Put("/ZUL/SYSTEM/HROUTE.SYS", route));
    return *image;
  }

  // The program run in-process with drive C: on the image; criticalErrors,
  // where given, gets the code of each critical error DOS raised.
  vorla_test::RunResult Run(const TestImage& image, uint32_t partition = 0,
                            bool writeProtect = false,
                            std::vector<uint16_t>* criticalErrors = nullptr) {
    pc::MachineConfig config = vorla_test::TestConfig(scratch_);
    config.drives.front().hostPath = image.Path();
    config.drives.front().kind = pc::DriveKind::kImage;
    config.drives.front().partition = partition;
    config.writeProtect = writeProtect;
    pc::Machine machine(config);
    vorla_test::RunResult run = vorla_test::RunProgram(machine);
    if (criticalErrors != nullptr) {
      // The call log holds each critical error as function 2400h.
      for (const pc::DosCall& call : machine.calls.Calls()) {
        if (call.function == 0x2400) criticalErrors->push_back(call.handle);
      }
    }
    return run;
  }

  vorla_test::TempDir dir_;
  vorla_test::TempDir scratch_;
};

TEST_F(ImageRuns, ReplacesTheRouteFileOnEveryKindOfImage) {
  const std::string route = RouteFile();
  const vorla_test::ModelResult model = vorla_test::ModelPass(route);
  struct Case {
    ImageShape shape;
    uint32_t partition = 0;
  };
  for (const Case& c :
       {Case{{"floppy", 12, 1440}, 0}, Case{{"fat16", 16, 32768, 512, 0, 2048}, 0},
        Case{{"fat32", 32, 40000, 512, 1, 2048}, 1}, Case{{"sectors4096", 16, 40000, 4096, 1}, 0},
        Case{{"fat32_sectors4096", 32, 280000, 4096, 1}, 0}}) {
    SCOPED_TRACE(c.shape.name);
    const TestImage image = Image(c.shape, route);
    const vorla_test::RunResult run = Run(image, c.partition);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("DUPES: " + std::to_string(model.dropped)), std::string::npos)
        << run.output;
    EXPECT_EQ(image.Get("/ZUL/SYSTEM/HROUTE.SYS"), model.newFile);
    EXPECT_FALSE(image.Exists("/ZUL/SYSTEM/HROUTE.NEW"));
    EXPECT_EQ(image.Attributes("/ZUL/SYSTEM/HROUTE.SYS"), "A");
    EXPECT_EQ(image.CheckerFindings(), std::vector<std::string>{});
  }
}

TEST_F(ImageRuns, EndsWithTheErrorNumberTheImageCauses) {
  const std::string route = RouteFile();
  const std::string result = vorla_test::ModelPass(route).newFile;
  struct Case {
    const char* name;
    int exitCode;
    bool newFileComplete;  // HROUTE.NEW holds the whole result afterwards
    void (*prepare)(const TestImage&);
    bool writeProtect;  // --write-protect
  };
  const Case cases[] = {
      {"read_only_route_file", 75, true,
       [](const TestImage& i) { EXPECT_TRUE(i.SetAttributes("+r", "/ZUL/SYSTEM/HROUTE.SYS")); },
       false},
      {"write_protected", 70, false, [](const TestImage&) {}, true},
      // Read-only to the superuser too, whom the host would let write it.
      {"read_only_host_file", 70, false,
       [](const TestImage& i) { ::chmod(i.Path().c_str(), 0444); }, false},
      {"full", 61, false,
       [](const TestImage& i) {
         // Room for 3 clusters of the new file.
         const std::string listing = i.Listing("/");
         std::string free = listing.substr(0, listing.find(" bytes free"));
         free = free.substr(free.find_last_of('\n') + 1);
         std::erase(free, ' ');
         EXPECT_TRUE(i.Put("/FILLER.BIN", std::string(std::stoul(free) - size_t{3} * 512, 'f')));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestImage image = Image({c.name, 12, 1440}, route);
    c.prepare(image);
    const std::string before = image.Bytes();
    std::vector<uint16_t> criticalErrors;
    const vorla_test::RunResult run = Run(image, 0, c.writeProtect, &criticalErrors);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(image.Get("/ZUL/SYSTEM/HROUTE.SYS"), route);
    if (c.newFileComplete) {
      EXPECT_EQ(image.Get("/ZUL/SYSTEM/HROUTE.NEW"), result);
    }
    if (c.exitCode == 70) {
      // Through the program's critical-error handler, as on a protected
      // directory, and nothing written.
      EXPECT_EQ(criticalErrors,
                std::vector<uint16_t>{platform::Code(platform::CriticalError::kWriteProtect)});
      EXPECT_TRUE(image.Bytes() == before) << "the image changed";
    }
    EXPECT_EQ(image.CheckerFindings(), std::vector<std::string>{});
  }
}

TEST_F(ImageRuns, ADamagedChainEndsAsAHardwareFailureAndChangesNothing) {
  const std::string route = RouteFile();
  const TestImage image = Image({"damaged", 12, 1440}, route);
  // The route file's second cluster leads back to its first: a loop. The
  // FAT12 floppy's FAT starts at byte 512; the file's clusters are found by
  // their bytes.
  std::string bytes = image.Bytes();
  const size_t data = size_t{1 + 2 * 9 + 14} * 512;
  const size_t at = bytes.find(route.substr(0, 64), data);
  ASSERT_NE(at, std::string::npos);
  const auto first = static_cast<uint32_t>((at - data) / 512 + 2);
  const uint32_t second = first + 1;
  for (const size_t fat : {size_t{512}, size_t{512 + 9 * 512}}) {
    uint8_t* entry = reinterpret_cast<uint8_t*>(&bytes[fat + second + second / 2]);
    uint16_t pair = static_cast<uint16_t>(entry[0] | entry[1] << 8);
    pair = (second & 1) != 0 ? static_cast<uint16_t>((pair & 0x000F) | first << 4)
                             : static_cast<uint16_t>((pair & 0xF000) | first);
    entry[0] = static_cast<uint8_t>(pair);
    entry[1] = static_cast<uint8_t>(pair >> 8);
  }
  vorla_test::WriteFile(image.Path(), bytes);
  const vorla_test::RunResult run = Run(image);
  // General failure, a critical error the program maps to 57.
  EXPECT_EQ(run.exitCode, 57);
  EXPECT_TRUE(image.Bytes() == bytes) << "the image changed";
}

// A HROUTE.NEW an earlier run left, whose chain runs into the route
// file's: emptying it would free the route file's clusters too. Opening it
// while the route file is open ends as a hardware failure (57) with nothing
// written, the route file intact.
TEST_F(ImageRuns, AStaleNewFileCrossLinkedIntoTheRouteFileIsNeverEmptied) {
  const std::string route = RouteFile();
  for (const ImageShape& shape :
       {ImageShape{"floppy", 12, 1440}, ImageShape{"fat16", 16, 16384, 512, 1, 2048},
        ImageShape{"fat32", 32, 40000, 512, 1, 2048}}) {
    SCOPED_TRACE(shape.name);
    const TestImage image = Image(shape, route);
    ASSERT_TRUE(image.Put("/ZUL/SYSTEM/HROUTE.NEW", std::string(1500, 's')));
    std::optional<vorla_test::fat::RawVolume> raw =
        vorla_test::fat::RawVolume::Of(image.Bytes(), image.VolumeOffset());
    ASSERT_TRUE(raw);
    const std::optional<uint64_t> routeEntry = raw->FindEntry("HROUTE  SYS");
    const std::optional<uint64_t> newEntry = raw->FindEntry("HROUTE  NEW");
    ASSERT_TRUE(routeEntry && newEntry);
    // The new file's last cluster leads on to the route file's second.
    uint32_t last = raw->FirstCluster(*newEntry);
    while (raw->GetFat(last) < raw->VolumeLayout().MaxCluster() && raw->GetFat(last) >= 2) {
      last = raw->GetFat(last);
    }
    raw->SetFat(last, raw->GetFat(raw->FirstCluster(*routeEntry)));
    vorla_test::WriteFile(image.Path(), raw->Image());
    std::vector<uint16_t> criticalErrors;
    const vorla_test::RunResult run = Run(image, 0, false, &criticalErrors);
    EXPECT_EQ(run.exitCode, 57);
    EXPECT_EQ(criticalErrors,
              std::vector<uint16_t>{platform::Code(platform::CriticalError::kGeneralFailure)});
    EXPECT_TRUE(image.Bytes() == raw->Image()) << "the image changed";
    EXPECT_TRUE(image.Get("/ZUL/SYSTEM/HROUTE.SYS") == route) << "the route file changed";
  }
}

// A route file whose chain runs on, past the clusters its size needs, into
// its own directory's cluster: those clusters are not the file's, and the
// replacement frees only the file's own, so \ZUL\SYSTEM keeps its entries.
TEST_F(ImageRuns, AChainRunningPastItsSizeIntoADirectoryFreesNoneOfIt) {
  const std::string route = RouteFile();
  const std::string result = vorla_test::ModelPass(route).newFile;
  for (const ImageShape& shape :
       {ImageShape{"floppy", 12, 1440}, ImageShape{"fat16", 16, 16384, 512, 1, 2048}}) {
    SCOPED_TRACE(shape.name);
    const TestImage image = Image(shape, route);
    ASSERT_TRUE(image.Put("/ZUL/SYSTEM/OTHER.TXT", "another file\r\n"));
    std::optional<vorla_test::fat::RawVolume> raw =
        vorla_test::fat::RawVolume::Of(image.Bytes(), image.VolumeOffset());
    ASSERT_TRUE(raw);
    const std::optional<uint64_t> routeEntry = raw->FindEntry("HROUTE  SYS");
    const std::optional<uint64_t> systemEntry = raw->FindEntry("SYSTEM     ");
    ASSERT_TRUE(routeEntry && systemEntry);
    uint32_t last = raw->FirstCluster(*routeEntry);
    while (raw->GetFat(last) < raw->VolumeLayout().MaxCluster() && raw->GetFat(last) >= 2) {
      last = raw->GetFat(last);
    }
    raw->SetFat(last, raw->FirstCluster(*systemEntry));
    vorla_test::WriteFile(image.Path(), raw->Image());
    EXPECT_EQ(Run(image).exitCode, 0);
    EXPECT_TRUE(image.Get("/ZUL/SYSTEM/HROUTE.SYS") == result)
        << "the route file is not the result";
    EXPECT_EQ(image.Get("/ZUL/SYSTEM/OTHER.TXT"), "another file\r\n");
  }
}

// Every sync of an image goes through the host-call seam: whichever fails,
// the DOS call it belongs to fails with a write fault, as on a directory,
// and the run ends with error 25, never 0, the route file the old file or
// the result.
TEST_F(ImageRuns, AFailedSyncOfTheImageEndsWithAWriteFault) {
  const std::string route = RouteFile();
  const std::string result = vorla_test::ModelPass(route).newFile;
  int syncs = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("sync " + std::to_string(nth));
    const TestImage image = Image({"sync" + std::to_string(nth), 12, 1440}, route);
    int seen = 0;
    bool fired = false;
    pc::host::SetSyncFaultHook([&](pc::host::SyncTarget target) {
      if (target != pc::host::SyncTarget::kFileData || ++seen != nth) return 0;
      fired = true;
      return EIO;
    });
    const vorla_test::RunResult run = Run(image);
    pc::host::SetSyncFaultHook(nullptr);
    if (!fired) break;
    ++syncs;
    EXPECT_EQ(run.exitCode, 25);
    const std::optional<std::string> left = image.Get("/ZUL/SYSTEM/HROUTE.SYS");
    EXPECT_TRUE(left == route || left == result) << "the route file is neither old nor new";
  }
  EXPECT_GT(syncs, 3) << "the image's syncs do not pass the host-call seam";
}

// vorla itself, as a user runs it: an image it cannot use, one another
// process holds (under any of its names) and one it may not write are
// refused or protected with the image unchanged.
TEST_F(ImageRuns, TheLauncherTakesAnImageOrSaysWhyNot) {
  const std::string route = RouteFile();
  const TestImage disk = Image({"disk", 16, 32768, 512, 0, 2048}, route);
  const std::string floppy = Image({"floppy", 12, 1440}, route).Bytes();
  // Images the drive refuses: the floppy with its boot sector patched.
  const auto patched = [&](const char* name, size_t at, const std::string& bytes) {
    std::string image = floppy;
    image.replace(at, bytes.size(), bytes);
    vorla_test::WriteFile(dir_.File(name), image);
    return dir_.File(name);
  };
  const std::string notFat = dir_.File("notfat.img");
  vorla_test::WriteFile(notFat, std::string(8192, 'x'));
  const std::string damaged = patched("damaged.img", 0x0D, "\x03");
  const std::string smallSectors = patched("sectors256.img", 0x0B, std::string("\x00\x01", 2));
  const std::string linked = dir_.File("linked.img");
  const std::string symlinked = dir_.File("symlinked.img");
  ASSERT_EQ(::link(disk.Path().c_str(), linked.c_str()), 0);
  ASSERT_EQ(::symlink(disk.Path().c_str(), symlinked.c_str()), 0);
  const std::string holder = "is in use by process " + std::to_string(::getpid()) + " (";

  struct Case {
    std::string drive;    // C=FILE[@N]
    std::string options;  // vorla's other options
    int exitCode;
    std::string message;    // in the one line on standard error; empty: none
    bool held = false;      // this test holds the image's lock
    bool readOnly = false;  // the image's host file is read-only
  };
  const Case cases[] = {
      {"C=" + disk.Path() + "@3", "", 125,
       "--drive C=" + disk.Path() + "@3: partition number out of range (3; the image has 1)"},
      {"C=" + notFat, "", 125, "not a FAT volume (no boot sector)"},
      {"C=" + damaged, "", 125, "damaged boot sector (sectors per cluster 3)"},
      {"C=" + smallSectors, "", 125, "unsupported sector size (256 bytes)"},
      {"C=" + disk.Path(), "", 125, "drive C: (" + disk.Path() + ") " + holder, true},
      {"C=" + linked + "@1", "", 125, "drive C: (" + linked + ") " + holder, true},
      {"C=" + symlinked, "", 125, "drive C: (" + symlinked + ") " + holder, true},
      {"C=" + disk.Path(), "--free 100000", 125,
       "--free sets a directory drive's free space; drive C: is an image"},
      {"C=" + disk.Path(), "--drive 'D=" + symlinked + "@1'", 125,
       "--drive C=" + disk.Path() + ": that volume is drive D: already"},
      {"C=" + disk.Path(), "--write-protect", 70, ""},
      {"C=" + disk.Path() + "@1", "", 70, "", false, true},
      {"C=" + disk.Path() + "@1", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive + " " + c.options);
    std::string file = c.drive.substr(2);
    file = file.substr(0, file.rfind('@') > file.rfind('/') ? file.rfind('@') : file.size());
    const std::string before = vorla_test::ReadFile(file);
    int lock = -1;
    if (c.held) {
      lock = ::open(disk.Path().c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    }
    if (c.readOnly) ::chmod(disk.Path().c_str(), 0444);
    vorla_test::ProcessOptions options;
    options.out = vorla_test::Stream::Null();
    const vorla_test::ProcessResult run = vorla_test::RunShell(
        std::string(VORLA_BINARY) + " --quiet " + c.options + " --drive '" + c.drive + "'",
        options);
    const std::string& said = run.err;
    if (lock >= 0) ::close(lock);
    ::chmod(disk.Path().c_str(), 0644);
    EXPECT_EQ(run.exitCode, c.exitCode) << said;
    if (c.message.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said.rfind("vorla: ", 0), 0u) << said;
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    if (c.exitCode != 0) {
      EXPECT_TRUE(vorla_test::ReadFile(file) == before) << "the image changed";
    }
  }
  EXPECT_EQ(disk.Get("/ZUL/SYSTEM/HROUTE.SYS"), vorla_test::ModelPass(route).newFile);
  EXPECT_EQ(disk.CheckerFindings(), std::vector<std::string>{});
}

}  // namespace
