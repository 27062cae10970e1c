#include "platform/pc/drives/image/refusal.h"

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

Refusal RefusalOf(const BootSectorResult& parsed) {
  RefusalKind kind = RefusalKind::kNotFat;
  switch (parsed.fault) {
    case BootSectorFault::kNotFat:
      kind = RefusalKind::kNotFat;
      break;
    case BootSectorFault::kDamaged:
      kind = RefusalKind::kDamagedBootSector;
      break;
    case BootSectorFault::kUnsupportedSectorSize:
      kind = RefusalKind::kUnsupportedSectorSize;
      break;
  }
  return Refusal{kind, parsed.detail};
}

}  // namespace pc::fat
