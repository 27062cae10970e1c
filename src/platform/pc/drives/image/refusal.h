// Why an image cannot be used as a drive, told in one line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/drives/fat/boot_sector.h"

namespace pc::fat {

enum class RefusalKind : uint8_t {
  kCannotOpen,         // the host file cannot be opened or read
  kNotFat,             // no FAT volume where one was looked for
  kDamagedBootSector,  // a FAT boot sector whose fields do not hold together
  kUnsupportedSectorSize,
  kPartitionOutOfRange,
};

struct Refusal {
  RefusalKind kind = RefusalKind::kNotFat;
  std::string detail;  // what was found, for the user

  // "damaged boot sector (sectors per cluster 3)", say.
  std::string Text() const;
};

// The refusal of an image whose volume has the boot sector parsed refused.
Refusal RefusalOf(const BootSectorResult& parsed);

}  // namespace pc::fat
