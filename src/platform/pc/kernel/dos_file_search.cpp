// The emulated DOS's find first and find next (4Eh, 4Fh) on host
// directories, with the search kept in the disk transfer area as DOS does.
#include <algorithm>
#include <ctime>

#include "platform/pc/kernel/dos_files.h"

namespace pc {
namespace {

// DOS keeps a file's time and date packed in two words.
void PackTime(time_t when, uint16_t& time, uint16_t& date) {
  struct tm local {};
  localtime_r(&when, &local);
  if (local.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1 January 1980, the earliest DOS can tell
    return;
  }
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  date = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, static_cast<uint16_t>(value));
  Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<uint32_t>(at[3])
                                                                       << 24;
}

}  // namespace

void DosFiles::FillArea(Search& search) {
  const FoundFile& found = search.found[search.next++];
  uint8_t* area = transferArea_;
  area[0x15] = found.attribute;
  Put16(area + 0x16, found.time);
  Put16(area + 0x18, found.date);
  Put32(area + 0x1A, found.size);
  const std::string name = found.name.Text();
  __builtin_memset(area + 0x1E, 0, 13);
  __builtin_memcpy(area + 0x1E, name.data(), name.size());
}

platform::DosAnswer DosFiles::FindFirst(const char* path, uint16_t attributes) {
  const Call call = Begin(0x4E, 0, 0, path, attributes);
  if (auto answer = ConsultFaults(call, 0x4E, kNoHandle)) return *answer;
  Target target = Resolve(path);
  if (target.error != 0) return Fail(call, target.error);
  if (target.name.status == names::NameStatus::kInvalid) {
    return Fail(call, target.lastEmpty ? 3 : 2);
  }
  Search& search = searches_[nextSearch_ % searches_.size()];
  search = Search{};
  search.id = nextSearch_++;
  for (const HostEntry& entry : ListDirectory(target.directory.fd.Get())) {
    if (!names::Matches(target.name.name, entry.dosName)) continue;
    // Directories only when asked for; the host has no hidden, system or
    // volume-label entries.
    if (entry.IsDirectory() && (attributes & 0x10) == 0) continue;
    FoundFile found;
    found.name = entry.dosName;
    found.attribute = entry.IsDirectory() ? 0x10 : 0x20;
    if (entry.IsReadOnly()) found.attribute |= 0x01;
    PackTime(entry.info.st_mtime, found.time, found.date);
    found.size = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(entry.info.st_size), UINT32_MAX));
    search.found.push_back(found);
  }
  if (search.found.empty()) {
    return Fail(call, target.name.status == names::NameStatus::kWildcard ? 18 : 2);
  }
  // The reserved start of the area carries what find next needs.
  uint8_t* area = transferArea_;
  __builtin_memset(area, 0, 0x15);
  area[0] = static_cast<uint8_t>(target.drive + 1);
  __builtin_memcpy(area + 1, target.name.name.fcb.data(), 11);
  area[12] = static_cast<uint8_t>(attributes);
  Put32(area + 13, search.id);
  FillArea(search);
  return Succeed(call, 0);
}

platform::DosAnswer DosFiles::FindNext() {
  const Call call = Begin(0x4F);
  if (auto answer = ConsultFaults(call, 0x4F, kNoHandle)) return *answer;
  const uint32_t id = Get32(transferArea_ + 13);
  for (Search& search : searches_) {
    if (search.id == 0 || search.id != id) continue;
    if (search.next >= search.found.size()) break;
    FillArea(search);
    return Succeed(call, 0);
  }
  return Fail(call, 18);
}

}  // namespace pc
