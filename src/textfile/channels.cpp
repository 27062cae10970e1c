// The channel list: records in the order of opening, taken from the string
// space and never moved.
#include "runtime/string_space.h"
#include "textfile/channel_record.h"
#include "textfile/dos_errors.h"

namespace vorla {
namespace {

// Channel numbers below this one have their record remembered once the
// list has answered for them.
constexpr uint8_t kRememberedNumbers = 4;

struct ChannelList {
  ChannelRecord* first = nullptr;
  ChannelRecord* last = nullptr;
  ChannelRecord* toDiscard = nullptr;
  // The record the list answered for a low number, or nullptr while it is
  // not known; number 0 is never remembered, as a record being opened has
  // it for a moment. Taking a record out forgets its number.
  ChannelRecord* byNumber[kRememberedNumbers] = {};
};

ChannelList list;

// The list's answer for number, remembered for a low one.
[[gnu::noinline]] ChannelRecord* FindInList(uint8_t number) {
  for (ChannelRecord* r = list.first; r != nullptr; r = r->next) {
    if (r->number != number) continue;
    if (number != 0 && number < kRememberedNumbers) list.byNumber[number] = r;
    return r;
  }
  return nullptr;
}

bool InList(const ChannelRecord* record) {
  for (const ChannelRecord* r = list.first; r != nullptr; r = r->next) {
    if (r == record) return true;
  }
  return false;
}

}  // namespace

void ResetChannelList() {
  list = ChannelList{};
  textfile::SetIgnoringCriticalErrors(false);
}

ChannelRecord* FindChannel(Channel channel) {
  const auto number = static_cast<uint8_t>(channel);
  if (number < kRememberedNumbers) {
    if (ChannelRecord* known = list.byNumber[number]) return known;
  }
  return FindInList(number);
}

bool IsPathOpen(const char* fullPath, uint16_t length) {
  for (const ChannelRecord* r = list.first; r != nullptr; r = r->next) {
    if (r->isDevice || r->fullPathLength == 0 || r->fullPathLength != length) continue;
    if (__builtin_memcmp(r->fullPath, fullPath, length) == 0) return true;
  }
  return false;
}

namespace textfile {

// The room a record's fields take in the string space: the same on every
// target, so that the DOS program and the host meet errors 7 and 14 at the
// same sizes. It is the fields' size with 8-byte pointers, the widest of
// the targets; with 4-byte pointers the rest of the room stays unused.
constexpr uint16_t kChannelRecordRoom = 48;
static_assert(sizeof(ChannelRecord) <= kChannelRecordRoom);

ChannelRecord* AddChannelRecord(uint16_t bufferSize, uint16_t pathLength) {
  const uint32_t size = kChannelRecordRoom + uint32_t{bufferSize} + pathLength + 1u;
  if (size > 0xFFFF) return nullptr;
  void* block = NewRecordBlock(static_cast<uint16_t>(size));
  if (block == nullptr) return nullptr;
  auto* record = static_cast<ChannelRecord*>(block);
  *record = ChannelRecord{};
  auto* bytes = static_cast<uint8_t*>(block) + kChannelRecordRoom;
  record->buffer = bytes;
  record->bufferSize = bufferSize;
  record->fullPath = reinterpret_cast<char*>(bytes + bufferSize);
  record->fullPath[0] = 0;
  if (list.last == nullptr) {
    list.first = record;
  } else {
    list.last->next = record;
  }
  list.last = record;
  return record;
}

void RemoveChannelRecord(ChannelRecord* record) {
  ChannelRecord* before = nullptr;
  for (ChannelRecord* r = list.first; r != nullptr; before = r, r = r->next) {
    if (r != record) continue;
    if (before == nullptr) {
      list.first = r->next;
    } else {
      before->next = r->next;
    }
    if (list.last == r) list.last = before;
    if (list.toDiscard == r) list.toDiscard = nullptr;
    if (r->number < kRememberedNumbers) list.byNumber[r->number] = nullptr;
    FreeRecordBlock(r);
    return;
  }
}

ChannelRecord* FirstChannelRecord() {
  return list.first;
}

void DiscardChannel(ChannelRecord* record) {
  if (list.toDiscard == record) list.toDiscard = nullptr;
  CloseHandleIgnoringResult(record->dosHandle);
  RemoveChannelRecord(record);
}

void SetRecordToDiscard(ChannelRecord* record) {
  list.toDiscard = record;
}

void DiscardRecordOnAbandon() {
  ChannelRecord* record = list.toDiscard;
  list.toDiscard = nullptr;
  if (record != nullptr && InList(record)) DiscardChannel(record);
}

}  // namespace textfile
}  // namespace vorla
