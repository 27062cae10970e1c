// One 32-byte directory entry, read and changed in place in its sector.
#pragma once

#include <cstdint>

#include "platform/pc/drives/fat/layout.h"
#include "platform/pc/drives/fat/little_endian.h"
#include "platform/pc/drives/fat/short_name.h"

namespace pc::fat {

constexpr uint32_t kEntryBytes = 32;

// The attribute byte.
namespace attribute {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
// All four low bits mark a part of a long file name.
constexpr uint8_t kLongName = 0x0F;
}  // namespace attribute

// The first byte of a free entry; 00h also ends the directory.
constexpr uint8_t kFreeMark = 0xE5;

// A time and date in DOS's packed form: hours, minutes and two-second units;
// years from 1980, month, day. tenths (0-199) adds the odd seconds and
// hundredths a creation time carries.
struct DosStamp {
  uint16_t time = 0;
  uint16_t date = (1 << 5) | 1;  // 1 January 1980
  uint8_t tenths = 0;
};

inline bool IsEndOfDirectory(const uint8_t* e) {
  return e[0] == 0x00;
}
inline bool IsFree(const uint8_t* e) {
  return e[0] == 0x00 || e[0] == kFreeMark;
}
inline bool IsLongNamePart(const uint8_t* e) {
  return (e[11] & 0x3F) == attribute::kLongName;
}
inline bool IsDotEntry(const uint8_t* e) {
  return e[0] == '.';
}
inline uint8_t Attributes(const uint8_t* e) {
  return e[11];
}

inline ShortName EntryName(const uint8_t* e) {
  ShortName name;
  for (int i = 0; i < 11; ++i) name.bytes[i] = static_cast<char>(e[i]);
  // 05h stands for a name that starts with E5h, which would mark it free.
  if (e[0] == 0x05) name.bytes[0] = static_cast<char>(kFreeMark);
  return name;
}

inline void SetEntryName(uint8_t* e, const ShortName& name) {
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
inline void SetWritten(uint8_t* e, const DosStamp& stamp) {
  Put16(e + 0x16, stamp.time);
  Put16(e + 0x18, stamp.date);
  Put16(e + 0x12, stamp.date);
}

inline void SetCreated(uint8_t* e, const DosStamp& stamp) {
  e[0x0D] = stamp.tenths;
  Put16(e + 0x0E, stamp.time);
  Put16(e + 0x10, stamp.date);
}

}  // namespace pc::fat
