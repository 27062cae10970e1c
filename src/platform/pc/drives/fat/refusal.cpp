#include "platform/pc/drives/fat/refusal.h"

namespace pc::fat {

std::string Refusal::Text() const {
  std::string text;
  switch (kind) {
    case RefusalKind::kCannotOpen:
      text = "cannot read the image";
      break;
    case RefusalKind::kNotFat:
      text = "not a FAT volume";
      break;
    case RefusalKind::kDamagedBootSector:
      text = "damaged boot sector";
      break;
    case RefusalKind::kUnsupportedSectorSize:
      text = "unsupported sector size";
      break;
    case RefusalKind::kPartitionOutOfRange:
      text = "partition number out of range";
      break;
  }
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

}  // namespace pc::fat
