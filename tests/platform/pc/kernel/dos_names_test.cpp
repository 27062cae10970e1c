// DOS names, devices and paths as the kernel reads them, as tables.
#include "platform/pc/kernel/dos_names.h"

#include <gtest/gtest.h>

namespace {

using pc::names::Device;

TEST(DosNamesTest, Devices) {
  const auto name = [](const char* text) { return pc::dos::ParseComponent(text).name; };
  const struct {
    const char* name;
    Device device;
  } devices[] = {
      {"NUL", Device::kNul},         {"nul.txt", Device::kNul},   {"CON.X", Device::kCon},
      {"aux", Device::kAux},         {"PRN", Device::kPrn},       {"COM1", Device::kCom1},
      {"COM4", Device::kCom4},       {"LPT3.DOC", Device::kLpt3}, {"CLOCK$", Device::kClock},
      {"COM5", Device::kNone},       {"NULL", Device::kNone},     {"LPT", Device::kNone},
      {"CONFIG.SYS", Device::kNone},
  };
  for (const auto& c : devices) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pc::names::DeviceOf(name(c.name)), c.device);
  }
}

TEST(DosNamesTest, PathsStayOnTheDrive) {
  using platform::DosError;
  constexpr DosError kOk = DosError::kNone;
  constexpr DosError kBad = DosError::kPathNotFound;
  const std::vector<pc::dos::DosName> current = {pc::dos::ParseComponent("ZUL").name};
  const struct {
    const char* path;
    DosError error;
    int drive;  // -1: none given
    const char* directories;
    const char* last;
  } cases[] = {
      {"C:\\ZUL\\SYSTEM\\HROUTE.SYS", kOk, 2, "ZUL/SYSTEM/", "HROUTE.SYS"},
      {"c:/zul/system/hroute.sys", kOk, 2, "ZUL/SYSTEM/", "hroute.sys"},
      {"\\HROUTE.SYS", kOk, -1, "", "HROUTE.SYS"},
      {"SYSTEM\\HROUTE.SYS", kOk, -1, "ZUL/SYSTEM/", "HROUTE.SYS"},  // from the current directory
      {"C:HROUTE.SYS", kOk, 2, "ZUL/", "HROUTE.SYS"},
      {"\\ZUL\\..\\ZUL\\.\\SYSTEM\\X", kOk, -1, "ZUL/SYSTEM/", "X"},
      {"\\ZUL\\SYSTEM\\..", kOk, -1, "ZUL/", ""},
      {"\\ZUL\\", kOk, -1, "ZUL/", ""},
      {"\\..", kBad, -1, "", ""},
      {"..\\..\\ETC\\PASSWD", kBad, -1, "", ""},
      {"\\ZUL\\..\\..\\X", kBad, -1, "", ""},
      {"\\\\X", kBad, -1, "", ""},
      {"\\Z*\\X", kBad, -1, "", ""},
      {"\\A+B\\X", kBad, -1, "", ""},
      {"1:\\X", kBad, -1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const pc::names::ParsedPath parsed = pc::names::ParseDosPath(c.path, current);
    EXPECT_EQ(parsed.error, c.error);
    if (c.error != kOk) continue;
    EXPECT_EQ(parsed.drive ? int{*parsed.drive} : -1, c.drive);
    std::string directories;
    for (const auto& d : parsed.directories) directories += d.Text() + "/";
    EXPECT_EQ(directories, c.directories);
    EXPECT_EQ(parsed.last, c.last);
  }
}

}  // namespace
