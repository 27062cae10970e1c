#include "runtime/string_space.h"

#include "runtime/block_copy.h"
#include "runtime/error_trap.h"

namespace vorla {
namespace {

// Text values live in [base, textTop), each behind a 2-byte header naming
// its descriptor slot; given-back values leave holes that only compaction
// reclaims, so every byte below textTop that no live value takes is in a
// hole. Records live in [recordBottom, end), each behind a RecordHeader.
constexpr uint16_t kSlotCount = 32;
constexpr uint16_t kRecordAlign = 8;
constexpr uint32_t kAllSlotsFree = ~uint32_t{1};
static_assert(kSlotCount == 32, "a slot is a bit of freeSlots");

// Slot 0, the empty value's, keeps offset, length and end 0 for good. Eight
// bytes, so that a slot number indexes the descriptors with one scale.
struct Descriptor {
  uint16_t offset = 0;  // of the value's first byte, from base
  uint16_t length = 0;
  uint16_t end = 0;  // offset of the next block: the bytes rounded up to even
  bool transient = false;
  uint8_t unused = 0;
};
static_assert(sizeof(Descriptor) == 8);

struct RecordHeader {
  uint16_t sizeBytes = 0;  // the whole block, header included
  uint16_t inUse = 0;
  uint16_t reserved[2] = {0, 0};
};
static_assert(sizeof(RecordHeader) == kRecordAlign);

// The descriptors first, so that a slot number times 8 is a descriptor's
// place in the record.
struct Space {
  Descriptor slots[kSlotCount];
  uint8_t* base = nullptr;
  uint16_t capacity = 0;
  uint16_t textTop = 0;       // offset past the last text block
  uint16_t recordBottom = 0;  // offset of the lowest record block
  uint16_t end = 0;           // offset past the highest record block
  // Bit s is set while slot s is free; slot 0 never is.
  uint32_t freeSlots = kAllSlotsFree;
};

Space space;
uint8_t emptyByte = 0;

// Headers are read only by this file: the machine's own byte order will do.
uint16_t LoadWord(uint16_t offset) {
  uint16_t value = 0;
  __builtin_memcpy(&value, space.base + offset, sizeof value);
  return value;
}

bool InUse(uint16_t slot) {
  return (space.freeSlots >> slot & 1u) == 0;
}

RecordHeader* RecordAt(uint16_t offset) {
  return reinterpret_cast<RecordHeader*>(space.base + offset);
}

// Slides every live value down over the holes, lowest first. Only the live
// values are visited, so compaction costs what they hold, not how many
// values were given back since the last one.
void Compact() {
  uint16_t order[kSlotCount] = {};
  uint16_t live = 0;
  for (uint16_t s = 1; s < kSlotCount; ++s) {
    if (!InUse(s)) continue;
    const uint16_t offset = space.slots[s].offset;
    uint16_t at = live++;
    for (; at > 0 && space.slots[order[at - 1]].offset > offset; --at) order[at] = order[at - 1];
    order[at] = s;
  }
  uint16_t write = 0;
  for (uint16_t i = 0; i < live; ++i) {
    Descriptor& d = space.slots[order[i]];
    const uint16_t read = static_cast<uint16_t>(d.offset - 2);
    const uint16_t size = TextCostBytes(d.length);
    if (d.offset < write + 2 || read + size > space.textTop || LoadWord(read) != order[i]) {
      RaiseError(ErrorNumber::kStringSpaceDamaged);
    }
    if (write != read) __builtin_memmove(space.base + write, space.base + read, size);
    d.offset = static_cast<uint16_t>(write + 2);
    write = static_cast<uint16_t>(write + size);
    d.end = write;
  }
  space.textTop = write;
}

// The lowest free slot, or 0 when every slot is taken.
uint16_t FindFreeSlot() {
  return space.freeSlots == 0
             ? 0
             : static_cast<uint16_t>(__builtin_ctz(static_cast<unsigned>(space.freeSlots)));
}

// The free middle lies between the values and the records, never below
// the values' top, so 16 bits hold its size.
bool TextFits(uint16_t size) {
  return static_cast<uint16_t>(space.recordBottom - space.textTop) >= size;
}

}  // namespace

// Only the empty value's descriptor is set: a free slot's is never read,
// and taking a slot sets all of its descriptor.
void SetUpStringSpace(uint8_t* base, uint16_t capacityBytes) {
  space.slots[0] = Descriptor{};
  space.base = base;
  space.capacity = capacityBytes;
  space.textTop = 0;
  space.recordBottom = capacityBytes;
  space.end = capacityBytes;
  space.freeSlots = kAllSlotsFree;
}

uint16_t StringSpaceCapacity() {
  return space.capacity;
}

// The free middle and the holes: all but the live values and the records.
uint16_t StringSpaceFreeBytes() {
  uint16_t live = 0;
  for (uint16_t s = 1; s < kSlotCount; ++s) {
    if (InUse(s)) live = static_cast<uint16_t>(live + TextCostBytes(space.slots[s].length));
  }
  return static_cast<uint16_t>(space.recordBottom - live);
}

namespace {

// Where a new value went: its first byte, its slot, and the bytes from
// there up to the records, which a block copy into it may write. Small
// enough to come back in registers.
struct Placed {
  uint8_t* at = nullptr;
  uint16_t slot = 0;
  uint16_t room = 0;
};

// Puts the value on top of the others, with a slot already taken from
// freeSlots; transient unless a variable takes it at once. Every field is
// read and written before the header's store, which may be taken to alias
// them.
[[gnu::always_inline]] inline Placed Place(uint16_t slot, uint16_t length, uint16_t size,
                                           bool transient = true) {
  const uint16_t top = space.textTop;
  const auto offset = static_cast<uint16_t>(top + 2);
  const auto end = static_cast<uint16_t>(top + size);
  uint8_t* const header = space.base + top;
  const auto room = static_cast<uint16_t>(space.recordBottom - offset);
  Descriptor& d = space.slots[slot];
  d.offset = offset;
  d.length = length;
  d.end = end;
  d.transient = transient;
  space.textTop = end;
  __builtin_memcpy(header, &slot, sizeof slot);
  return Placed{header + 2, slot, room};
}

// NewText when the value does not simply go on top: the checks in their
// order, compaction, or the failure.
[[gnu::noinline]] Placed NewTextSlowly(uint16_t length, ErrorNumber noRoom) {
  if (length > kTextMaxBytes) RaiseError(ErrorNumber::kOutOfStringSpace);
  const uint16_t size = TextCostBytes(length);
  const uint16_t slot = FindFreeSlot();
  if (slot == 0) RaiseError(noRoom);
  if (!TextFits(size)) {
    Compact();
    if (!TextFits(size)) RaiseError(noRoom);
  }
  space.freeSlots &= ~(uint32_t{1} << slot);
  return Place(slot, length, size);
}

// NewText for a length from 1 to kTextMaxBytes: the common value goes on
// top with two tests, a free slot and the room for it. A value a variable
// takes at once is made kept, as KeepText straight after would leave it.
[[gnu::always_inline]] inline Placed NewValue(uint16_t length, ErrorNumber noRoom,
                                              bool transient = true) {
  const uint32_t free = space.freeSlots;
  // TextCostBytes without its test for the empty value.
  const auto size = static_cast<uint16_t>(((length + 1u) & ~1u) + 2u);
  if (free == 0 || !TextFits(size)) {
    const Placed placed = NewTextSlowly(length, noRoom);
    space.slots[placed.slot].transient = transient;
    return placed;
  }
  // The lowest free slot, and its bit cleared.
  const auto slot = static_cast<uint16_t>(__builtin_ctz(static_cast<unsigned>(free)));
  space.freeSlots = free & (free - 1);
  return Place(slot, length, size, transient);
}

// CopyText, its copy transient or kept.
[[gnu::always_inline]] inline Text CopyValue(Text source, bool transient) {
  // A value is never longer than a value may be.
  const uint16_t length = TextLength(source);
  if (length == 0) return Text{};
  const Placed copy = NewValue(length, ErrorNumber::kOutOfStringSpace, transient);
  // NewText may have compacted: fetch the source's place only now. It lies
  // below the copy, so what may be read from it reaches past the copy's room.
  const uint8_t* const from = space.base + space.slots[source.slot].offset;
  CopyValueBytes(copy.at, from, length, copy.room, copy.room);
  return Text{copy.slot};
}

}  // namespace

Text NewText(uint16_t length, ErrorNumber noRoom) {
  if (length == 0) return Text{};
  if (length > kTextMaxBytes) return Text{NewTextSlowly(length, noRoom).slot};
  return Text{NewValue(length, noRoom).slot};
}

Text CopyText(Text source) {
  return CopyValue(source, true);
}

Text CopyKeptText(Text source) {
  return CopyValue(source, false);
}

Text CopyBytes(const uint8_t* bytes, uint16_t length) {
  const Text copy = NewText(length);
  // A value of some length has a slot of its own, never the empty value's.
  if (length != 0) __builtin_memcpy(space.base + space.slots[copy.slot].offset, bytes, length);
  return copy;
}

Text CopyBytesInBlock(const uint8_t* bytes, uint16_t length, uint16_t readable) {
  if (length == 0) return Text{};
  const Placed copy = length > kTextMaxBytes ? NewTextSlowly(length, ErrorNumber::kOutOfStringSpace)
                                             : NewValue(length, ErrorNumber::kOutOfStringSpace);
  CopyValueBytes(copy.at, bytes, length, readable, copy.room);
  return Text{copy.slot};
}

uint8_t* TextData(Text value) {
  if (value.slot == 0) return &emptyByte;
  return space.base + space.slots[value.slot].offset;
}

uint16_t TextLength(Text value) {
  return space.slots[value.slot].length;
}

void CopyTextOut(Text value, uint8_t* to, uint32_t room) {
  const Descriptor& d = space.slots[value.slot];
  if (d.length == 0) return;
  CopyValueBytes(to, space.base + d.offset, d.length, uint32_t{space.capacity} - d.offset, room);
}

bool CopyOutAndKeep(Text source, uint8_t* to, uint32_t room, Text& copy) {
  const uint16_t length = space.slots[source.slot].length;
  // An empty value copies nothing out, and its copy is the empty value.
  if (length == 0) {
    copy = Text{};
    return true;
  }
  // NewValue's short way, and nothing else.
  const uint32_t free = space.freeSlots;
  const auto size = static_cast<uint16_t>(((length + 1u) & ~1u) + 2u);
  if (free == 0 || !TextFits(size)) return false;
  const auto slot = static_cast<uint16_t>(__builtin_ctz(static_cast<unsigned>(free)));
  space.freeSlots = free & (free - 1);
  const Placed placed = Place(slot, length, size, false);
  // The source lies below the copy: what may be read from it reaches past
  // the copy's room.
  const uint8_t* const from = space.base + space.slots[source.slot].offset;
  CopyValueBytesTwice(to, placed.at, from, length, placed.room, room, placed.room);
  copy = Text{placed.slot};
  return true;
}

bool TextEqual(Text a, Text b) {
  const Descriptor& da = space.slots[a.slot];
  const Descriptor& db = space.slots[b.slot];
  const uint16_t length = da.length;
  if (length != db.length) return false;
  if (length == 0) return true;
  const uint16_t from = da.offset;
  const uint16_t to = db.offset;
  // The compare may read past the values, but not past the space: from the
  // higher of the two, as far as from both.
  const uint32_t readable = uint32_t{space.capacity} - (from > to ? from : to);
  return ValueBytesEqual(space.base + from, space.base + to, length, readable, readable);
}

void FreeText(Text& value) {
  const uint16_t slot = value.slot;
  if (slot == 0) return;
  const Descriptor& d = space.slots[slot];
  // Only the value on top gives its bytes back at once; any other leaves a
  // hole for compaction.
  if (d.end == space.textTop) space.textTop = static_cast<uint16_t>(d.offset - 2);
  // The slot's descriptor is left as it is: a free slot's is never read.
  space.freeSlots |= uint32_t{1} << slot;
  value = Text{};
}

// Slot 0's mark is never read, so the empty value needs no test.
void KeepText(Text value) {
  space.slots[value.slot].transient = false;
}

void ReleaseTransientTexts() {
  for (uint16_t s = 1; s < kSlotCount; ++s) {
    if (InUse(s) && space.slots[s].transient) {
      Text value{s};
      FreeText(value);
    }
  }
}

void* NewRecordBlock(uint16_t sizeBytes) {
  const uint32_t wanted =
      (uint32_t{sizeBytes} + sizeof(RecordHeader) + kRecordAlign - 1) & ~uint32_t{kRecordAlign - 1};
  // First fit among given-back record blocks.
  for (uint16_t at = space.recordBottom; at < space.end;) {
    RecordHeader* header = RecordAt(at);
    if (!header->inUse && header->sizeBytes >= wanted) {
      header->inUse = 1;
      return header + 1;
    }
    at = static_cast<uint16_t>(at + header->sizeBytes);
  }
  // A new block starts on an absolute address that is a multiple of
  // kRecordAlign; the few bytes up to the block above belong to it.
  const auto bottom = reinterpret_cast<uintptr_t>(space.base) + space.recordBottom;
  const uint32_t size =
      static_cast<uint32_t>(bottom - ((bottom - wanted) & ~uintptr_t{kRecordAlign - 1}));
  auto roomBelow = [&] { return space.recordBottom >= space.textTop + size; };
  if (!roomBelow()) {
    Compact();
    if (!roomBelow()) return nullptr;
  }
  space.recordBottom = static_cast<uint16_t>(space.recordBottom - size);
  RecordHeader* header = RecordAt(space.recordBottom);
  *header = RecordHeader{};
  header->sizeBytes = static_cast<uint16_t>(size);
  header->inUse = 1;
  return header + 1;
}

void FreeRecordBlock(void* block) {
  if (block == nullptr) return;
  RecordHeader* header = static_cast<RecordHeader*>(block) - 1;
  header->inUse = 0;
  // Give the lowest blocks back to the free middle while they are unused.
  while (space.recordBottom < space.end && !RecordAt(space.recordBottom)->inUse) {
    space.recordBottom =
        static_cast<uint16_t>(space.recordBottom + RecordAt(space.recordBottom)->sizeBytes);
  }
}

}  // namespace vorla
