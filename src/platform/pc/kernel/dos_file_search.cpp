// The emulated DOS's find first and find next (4Eh, 4Fh), with the search
// kept in the disk transfer area as DOS does.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/find_record.h"
#include "platform/pc/drives/dos/dos_attributes.h"
#include "platform/pc/kernel/dos_files.h"

namespace pc {

using platform::DosError;

namespace {

// What DOS keeps in the reserved start of the find record for find next.
struct SearchState {
  uint8_t drive;  // 1 for A:
  char pattern[11];
  uint8_t attributes;
  uint8_t searchId[4];  // little-endian
  uint8_t unused[4];
};
// The fields are all bytes, so there is no padding: 1 + 11 + 1 + 4 + 4 = 21.
static_assert(sizeof(SearchState) == sizeof(platform::FindRecord::searchState));

// Written byte by byte, low byte first: 1234h is stored as 34h, 12h, at an address of any
// alignment.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, static_cast<uint16_t>(value));
  Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t Get32(const uint8_t* at) {
  // The top byte is widened to unsigned before its shift, as 80h or more shifted by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<uint32_t>(at[3])
                                                                       << 24;
}

SearchState& StateOf(platform::FindRecord& record) {
  return *reinterpret_cast<SearchState*>(record.searchState);
}

}  // namespace

// The caller makes sure an entry is left. The search state in the record is not touched, so the
// next FindNext still finds its id.
void DosFiles::FillArea(Search& search) {
  const drives::DirectoryEntry& found = search.found[search.next++];
  platform::FindRecord& record = *reinterpret_cast<platform::FindRecord*>(transferArea_);
  record.attribute = found.attribute;
  Put16(record.time, found.time);
  Put16(record.date, found.date);
  // A file of 4 GB or more shows FFFFFFFFh rather than a size cut to its low 32 bits.
  Put32(record.size, static_cast<uint32_t>(std::min<uint64_t>(found.sizeBytes, UINT32_MAX)));
  const std::string name = found.name.Text();
  // Cleared first, so a short name keeps no tail of a longer one before it.
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name.data(), name.size());
}

platform::DosAnswer DosFiles::FindFirst(const char* path, uint16_t attributes) {
  Target target = Resolve(path);
  if (target.error != DosError::kNone || target.fault) {
    return FailDrive({target.error, target.fault}, false, Area::kDirectory);
  }
  if (target.name.status == dos::NameStatus::kInvalid) {
    return Fail(target.lastEmpty ? DosError::kPathNotFound : DosError::kFileNotFound);
  }
  // The eight slots are used in turn: search 9 takes slot 1 and ends search 1, whose next FindNext
  // then answers no more files.
  Search& search = searches_[nextSearch_ % searches_.size()];
  search = Search{};
  search.id = nextSearch_++;
  // The matches are copied now, so files created or deleted between two FindNext calls do not
  // change the list.
  for (const drives::DirectoryEntry& entry : target.directory->List()) {
    if (!target.name.name.Matches(entry.name)) continue;
    if (!dos::FindShows(entry.attribute, static_cast<uint8_t>(attributes))) continue;
    // A file deleted in name only is gone for the process.
    if (DeletedAs(target.drive, target.directories, entry) != deletedInName_.end()) continue;
    search.found.push_back(entry);
  }
  if (search.found.empty()) {
    return Fail(target.name.status == dos::NameStatus::kWildcard ? DosError::kNoMoreFiles
                                                                 : DosError::kFileNotFound);
  }
  SearchState& state = StateOf(*reinterpret_cast<platform::FindRecord*>(transferArea_));
  state = SearchState{};
  state.drive = static_cast<uint8_t>(target.drive + 1);
  // Drive, pattern and attributes are filled in for the record's layout; FindNext reads only the
  // id.
  std::memcpy(state.pattern, target.name.name.bytes.data(), sizeof state.pattern);
  state.attributes = static_cast<uint8_t>(attributes);
  Put32(state.searchId, search.id);
  FillArea(search);
  return Succeed(0);
}

platform::DosAnswer DosFiles::FindNext() {
  // The id comes from the current transfer area, so a program can interleave searches by switching
  // areas.
  const uint32_t id =
      Get32(StateOf(*reinterpret_cast<platform::FindRecord*>(transferArea_)).searchId);
  for (Search& search : searches_) {
    // Id 0 marks an unused slot; without this test a zeroed area would match one.
    if (search.id == 0 || search.id != id) continue;
    if (search.next >= search.found.size()) break;
    FillArea(search);
    return Succeed(0);
  }
  return Fail(DosError::kNoMoreFiles);
}

}  // namespace pc
