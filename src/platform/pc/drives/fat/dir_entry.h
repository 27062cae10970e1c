// One 32-byte directory entry, read and changed in place in its sector.
#pragma once

#include <cstdint>

#include "platform/pc/drives/dos/dos_attributes.h"
#include "platform/pc/drives/dos/dos_name.h"
#include "platform/pc/drives/dos/dos_stamp.h"
#include "platform/pc/drives/fat/layout.h"
#include "platform/pc/drives/fat/little_endian.h"

namespace pc::fat {

constexpr uint32_t kEntryBytes = 32;

// All four low bits of the attribute byte (dos::attribute) mark a part of a
// long file name.
constexpr uint8_t kLongNameAttributes = 0x0F;

// The first byte of a free entry; 00h also ends the directory.
constexpr uint8_t kFreeMark = 0xE5;

inline bool IsEndOfDirectory(const uint8_t* e) {
  return e[0] == 0x00;
}
inline bool IsFree(const uint8_t* e) {
  return e[0] == 0x00 || e[0] == kFreeMark;
}
inline bool IsLongNamePart(const uint8_t* e) {
  return (e[11] & 0x3F) == kLongNameAttributes;
}
inline bool IsDotEntry(const uint8_t* e) {
  return e[0] == '.';
}
inline uint8_t Attributes(const uint8_t* e) {
  return e[11];
}

inline dos::DosName EntryName(const uint8_t* e) {
  dos::DosName name;
  for (int i = 0; i < 11; ++i) name.bytes[i] = static_cast<char>(e[i]);
  // 05h stands for a name that starts with E5h, which would mark it free.
  if (e[0] == 0x05) name.bytes[0] = static_cast<char>(kFreeMark);
  return name;
}

inline void SetEntryName(uint8_t* e, const dos::DosName& name) {
  for (int i = 0; i < 11; ++i) e[i] = static_cast<uint8_t>(name.bytes[i]);
  if (e[0] == kFreeMark) e[0] = 0x05;
}

inline uint32_t FirstCluster(const uint8_t* e, FatType type) {
  const uint32_t high = type == FatType::kFat32 ? Get16(e + 0x14) : 0;
  return high << 16 | Get16(e + 0x1A);
}

inline void SetFirstCluster(uint8_t* e, FatType type, uint32_t cluster) {
  if (type == FatType::kFat32) Put16(e + 0x14, static_cast<uint16_t>(cluster >> 16));
  Put16(e + 0x1A, static_cast<uint16_t>(cluster));
}

inline uint32_t FileSize(const uint8_t* e) {
  return Get32(e + 0x1C);
}
inline void SetFileSize(uint8_t* e, uint32_t size) {
  Put32(e + 0x1C, size);
}

inline uint16_t WriteTime(const uint8_t* e) {
  return Get16(e + 0x16);
}
inline uint16_t WriteDate(const uint8_t* e) {
  return Get16(e + 0x18);
}

// The time and date of the last write (and the last access date with them).
inline void SetWritten(uint8_t* e, const dos::DosStamp& stamp) {
  Put16(e + 0x16, stamp.time);
  Put16(e + 0x18, stamp.date);
  Put16(e + 0x12, stamp.date);
}

inline void SetCreated(uint8_t* e, const dos::DosStamp& stamp) {
  e[0x0D] = stamp.tenths;
  Put16(e + 0x0E, stamp.time);
  Put16(e + 0x10, stamp.date);
}

}  // namespace pc::fat
