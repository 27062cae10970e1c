// The whole program on disk images: vorla's DOS on an image drive replaces
// the route file, answers DOS's errors where an image sets them, and leaves
// every image clean for fsck.fat.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/pc/drives/fat/fat_tools.h"
#include "support/machine_rig.h"
#include "support/route_model.h"

namespace {

using fat_test::ImageSpec;
using fat_test::TestImage;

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
    if (!fat_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  // An image with the route file in \ZUL\SYSTEM.
  TestImage Image(const ImageSpec& spec, const std::string& route) {
    std::optional<TestImage> image = TestImage::Make(spec, dir_.Path());
    EXPECT_TRUE(image);
    if (!image) return TestImage{};
    EXPECT_TRUE(image->MakeDirectory("/ZUL"));
    EXPECT_TRUE(image->MakeDirectory("/ZUL/SYSTEM"));
    EXPECT_TRUE(image->Put("/ZUL/SYSTEM/HROUTE.SYS", route));
    return *image;
  }

  // The program run in-process with drive C: on the image.
  vorla_test::RunResult Run(const TestImage& image, uint32_t partition = 0,
                            bool writeProtect = false) {
    pc::MachineConfig config = vorla_test::TestConfig(scratch_);
    config.drives.front().hostDirectory = image.Path();
    config.drives.front().image = true;
    config.drives.front().partition = partition;
    config.writeProtect = writeProtect;
    pc::Machine machine(config);
    return vorla_test::RunProgram(machine);
  }

  fat_test::TempDir dir_;
  vorla_test::TempDir scratch_;
};

TEST_F(ImageRuns, ReplacesTheRouteFileOnEveryKindOfImage) {
  const std::string route = RouteFile();
  const vorla_test::ModelResult model = vorla_test::ModelPass(route);
  struct Case {
    ImageSpec spec;
    uint32_t partition;
  };
  for (const Case& c : {Case{{"floppy", 12, 1440}, 0}, Case{{"fat16", 16, 32768, 512, 0, 2048}, 0},
                        Case{{"fat32", 32, 40000, 512, 1, 2048}, 1},
                        Case{{"sectors4096", 16, 40000, 4096, 1}, 0}}) {
    SCOPED_TRACE(c.spec.name);
    const TestImage image = Image(c.spec, route);
    const vorla_test::RunResult run = Run(image, c.partition);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("DUPES: " + std::to_string(model.dropped)), std::string::npos)
        << run.output;
    EXPECT_EQ(image.Get("/ZUL/SYSTEM/HROUTE.SYS"), model.newFile);
    EXPECT_FALSE(image.Exists("/ZUL/SYSTEM/HROUTE.NEW"));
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
    bool writeProtect;
  };
  const Case cases[] = {
      {"read_only_route_file", 75, true,
       [](const TestImage& i) { EXPECT_TRUE(i.SetAttributes("+r", "/ZUL/SYSTEM/HROUTE.SYS")); },
       false},
      {"write_protected", 70, false, [](const TestImage&) {}, true},
      {"full", 61, false,
       [](const TestImage& i) {
         // Room for 3 clusters of the new file.
         const std::string listing = i.Listing("/");
         std::string free = listing.substr(0, listing.find(" bytes free"));
         free = free.substr(free.find_last_of('\n') + 1);
         std::erase(free, ' ');
         EXPECT_TRUE(i.Put("/FILLER.BIN", std::string(std::stoul(free) - 3 * 512, 'f')));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestImage image = Image({c.name, 12, 1440}, route);
    c.prepare(image);
    const std::string before = image.Bytes();
    const vorla_test::RunResult run = Run(image, 0, c.writeProtect);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(image.Get("/ZUL/SYSTEM/HROUTE.SYS"), route);
    if (c.newFileComplete) {
      EXPECT_EQ(image.Get("/ZUL/SYSTEM/HROUTE.NEW"), result);
    }
    if (c.writeProtect) {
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
  const size_t data = (1 + 2 * 9 + 14) * 512;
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
  fat_test::WriteFile(image.Path(), bytes);
  const vorla_test::RunResult run = Run(image);
  // General failure, a critical error the program maps to 57.
  EXPECT_EQ(run.exitCode, 57);
  EXPECT_TRUE(image.Bytes() == bytes) << "the image changed";
}

// vorla itself, as a user runs it.
TEST_F(ImageRuns, TheLauncherTakesAnImageOrSaysWhyNot) {
  const std::string route = RouteFile();
  const TestImage disk = Image({"disk", 16, 32768, 512, 0, 2048}, route);
  const std::string notFat = dir_.File("notfat.img");
  fat_test::WriteFile(notFat, std::string(8192, 'x'));
  struct Case {
    std::string drive;
    int exitCode;
    std::string message;  // on standard error
  };
  const Case cases[] = {
      {"C=" + disk.Path() + "@1", 0, ""},
      {"C=" + disk.Path() + "@3", 125, "partition number out of range (3; the image has 1)"},
      {"C=" + notFat, 125, "not a FAT volume (no boot sector)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    const std::string command =
        std::string(VORLA_BINARY) + " --quiet --drive '" + c.drive + "' </dev/null 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << said;
    if (c.message.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
  EXPECT_EQ(disk.Get("/ZUL/SYSTEM/HROUTE.SYS"), vorla_test::ModelPass(route).newFile);
  EXPECT_EQ(disk.CheckerFindings(), std::vector<std::string>{});
}

}  // namespace
