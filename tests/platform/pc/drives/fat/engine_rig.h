// The volume engine mounted on a test image, and the names the tests use.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/pc/drives/dos/dos_name.h"
#include "platform/pc/drives/dos/dos_stamp.h"
#include "platform/pc/drives/fat/recording_device.h"
#include "platform/pc/drives/fat/volume.h"
#include "platform/pc/drives/image/image_open.h"

namespace vorla_test::fat {

// 17 May 2024, 10:20:30: the clock of every test volume.
pc::dos::DosStamp TestStamp();

struct Mounted {
  std::unique_ptr<pc::fat::Volume> volume;
  std::shared_ptr<pc::fat::Recording> recording;  // when recording
  pc::fat::Refusal refusal;                       // when there is no volume
  pc::fat::Status status;                         // of the mount
};

Mounted MountImage(const std::string& path, bool record = false, bool writeProtect = false,
                   uint32_t partition = 0);

// A path on the volume as the image drive reaches it: the directory its
// directories lead to, found by FindDirectory (a missing one, or a file on
// the way, is FindDirectory's answer), and its last name, wildcards
// allowed. "\ZUL\SYSTEM\HROUTE.SYS" is HROUTE.SYS in \ZUL\SYSTEM.
struct Named {
  uint32_t directory = 0;
  pc::dos::DosName name;
};
pc::fat::Result<Named> Resolve(pc::fat::Volume& volume, const std::string& path);

// The route file and the new file of the program.
inline const char* const kRoutePath = "\\ZUL\\SYSTEM\\HROUTE.SYS";
inline const char* const kNewPath = "\\ZUL\\SYSTEM\\HROUTE.NEW";

// Description of a status for test messages.
std::string Describe(const pc::fat::Status& status);

}  // namespace vorla_test::fat

namespace pc::fat {

inline void PrintTo(const Status& status, std::ostream* out) {
  *out << vorla_test::fat::Describe(status);
}

}  // namespace pc::fat
