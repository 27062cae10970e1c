// ReadLine: one line by the line rules. CR or CR LF ends a line; a lone LF is
// data, and so is a CR right after an LF; NUL bytes are dropped; the end of
// the data (or a Ctrl-Z) ends the last line.
//
// Bytes between those that the rules look at are ordinary data: they are
// found a machine word at a time and copied as runs, with the same result as
// taking them one by one.
#include "textfile/line_reader.h"

#include <cstddef>

#include "runtime/byte_scan.h"
#include "runtime/error_trap.h"
#include "textfile/byte_reader.h"

namespace vorla {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kNul = 0x00;
constexpr uint16_t kPieceBytes = 255;
constexpr uint16_t kLongestLine = 32766;

// Every byte the rules look at lies below 20h. A word is scanned as a whole
// (8 bytes on the host, 4 on DOS).
using Word = uintptr_t;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Index within the word of the lowest byte BelowBlankMask marked.
unsigned FirstMarkedByte(Word mask) {
  if constexpr (sizeof(Word) == sizeof(unsigned long long)) {
    return static_cast<unsigned>(__builtin_ctzll(mask)) / 8;
  } else {
    return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) / 8;
  }
}

// On a character device Ctrl-Z is ordinary data.
bool IsSpecial(uint8_t b, bool isDevice) {
  return b == kCr || b == kLf || b == kNul || (b == textfile::kCtrlZ && !isDevice);
}

// The first index from position on that holds a byte the rules look at, or
// filled.
uint16_t NextSpecial(const ChannelRecord& record) {
  const uint8_t* const buffer = record.buffer;
  const bool isDevice = record.isDevice;
  const uint8_t* at = buffer + record.position;
  const uint8_t* const end = buffer + record.filled;
  // Two words at a time while neither holds a byte below 20h: most lines
  // hold none but their CR.
  while (end - at >= static_cast<ptrdiff_t>(2 * sizeof(Word))) {
    Word w0 = 0;
    Word w1 = 0;
    __builtin_memcpy(&w0, at, sizeof w0);
    __builtin_memcpy(&w1, at + sizeof(Word), sizeof w1);
    if ((BelowBlankMask(w0) | BelowBlankMask(w1)) != 0) break;
    at += 2 * sizeof(Word);
  }
  while (end - at >= static_cast<ptrdiff_t>(sizeof(Word))) {
    Word w = 0;
    __builtin_memcpy(&w, at, sizeof w);
    const Word mask = BelowBlankMask(w);
    if (mask != 0) {
      unsigned k = 0;
      if constexpr (kLittleEndian) {
        k = FirstMarkedByte(mask);
        if (IsSpecial(at[k], isDevice)) return static_cast<uint16_t>(at + k - buffer);
      }
      // A control byte the rules take as data (TAB, say): the rest of the
      // word byte by byte.
      for (; k < sizeof(Word); ++k) {
        if (IsSpecial(at[k], isDevice)) return static_cast<uint16_t>(at + k - buffer);
      }
    }
    at += sizeof(Word);
  }
  for (; at < end; ++at) {
    if (IsSpecial(*at, isDevice)) return static_cast<uint16_t>(at - buffer);
  }
  return static_cast<uint16_t>(end - buffer);
}

// The line being collected: a scratch piece of 255 bytes, appended to the
// line so far only when a further byte needs the room, so a line that fits
// the piece takes no string space until it is complete.
class LineCollector {
 public:
  void Add(const uint8_t* bytes, uint16_t count) {
    while (count > 0) {
      if (pieceLength_ == kPieceBytes) AppendPiece();
      const uint16_t room = static_cast<uint16_t>(kPieceBytes - pieceLength_);
      const uint16_t take = count < room ? count : room;
      if (soFarLength_ + pieceLength_ + take > kLongestLine) {
        RaiseError(ErrorNumber::kIllegalFunctionCall);
      }
      __builtin_memcpy(piece_ + pieceLength_, bytes, take);
      pieceLength_ = static_cast<uint16_t>(pieceLength_ + take);
      bytes += take;
      count = static_cast<uint16_t>(count - take);
    }
  }

  void Add(uint8_t b) { Add(&b, 1); }

  // The finished line: the last piece appended, then the whole copied once
  // more into a value of its exact length.
  Text Finish() {
    if (soFarLength_ == 0) return CopyBytes(piece_, pieceLength_);
    AppendPiece();
    Text line = CopyText(soFar_);
    FreeText(soFar_);
    return line;
  }

 private:
  // A new value of the line so far and the piece, made while the old one is
  // still held.
  void AppendPiece() {
    const uint16_t length = static_cast<uint16_t>(soFarLength_ + pieceLength_);
    Text longer = NewText(length);
    uint8_t* to = TextData(longer);
    if (soFarLength_ != 0) __builtin_memcpy(to, TextData(soFar_), soFarLength_);
    __builtin_memcpy(to + soFarLength_, piece_, pieceLength_);
    FreeText(soFar_);
    soFar_ = longer;
    soFarLength_ = length;
    pieceLength_ = 0;
  }

  // One piece for the whole program, as only one line is read at a time.
  static inline uint8_t piece_[kPieceBytes + 1] = {};
  uint16_t pieceLength_ = 0;
  Text soFar_;
  uint16_t soFarLength_ = 0;
};

}  // namespace

Text ReadLine(Channel channel) {
  if (channel < 1 || channel > 255) RaiseError(ErrorNumber::kBadFileNumber);
  ChannelRecord* found = FindChannel(channel);
  if (found == nullptr) RaiseError(ErrorNumber::kBadFileNumber);
  if (found->mode != ChannelMode::kInput) RaiseError(ErrorNumber::kInputPastEnd);
  ChannelRecord& record = *found;
  if (textfile::TakeByte(record) == textfile::kEndOfData) {
    RaiseError(ErrorNumber::kInputPastEnd);
  }
  textfile::PutBack(record);

  LineCollector line;
  // The common line: its CR and the byte after it in the buffer, short
  // enough for the piece. Taken as the loop below would take it, except
  // that the value the piece would be copied into is made from the buffer
  // at once, with the same bytes and the same memory taken.
  if (record.moreData) {
    const uint16_t from = record.position;
    const uint16_t stop = NextSpecial(record);
    const uint16_t length = static_cast<uint16_t>(stop - from);
    if (stop + 1u < record.filled && record.buffer[stop] == kCr && length <= kPieceBytes) {
      const uint8_t next = record.buffer[stop + 1];
      // A Ctrl-Z after the CR ends the data: the loop's way of meeting it.
      if (next != textfile::kCtrlZ || record.isDevice) {
        record.position = static_cast<uint16_t>(stop + (next == kLf ? 2 : 1));
        return CopyBytesInBlock(record.buffer + from, length,
                                static_cast<uint16_t>(record.bufferSize - from));
      }
    }
  }
  bool afterLf = false;
  for (;;) {
    if (!afterLf && record.moreData && record.position < record.filled) {
      const uint16_t stop = NextSpecial(record);
      if (stop > record.position) {
        const uint16_t from = record.position;
        // Consumed before it is collected, as taking the bytes one by one
        // would have done.
        record.position = stop;
        line.Add(record.buffer + from, static_cast<uint16_t>(stop - from));
      }
    }
    const int b = textfile::TakeByte(record);
    if (b == textfile::kEndOfData) break;
    if (afterLf) {
      // LF keeps the after-LF state; every other byte leaves it, and only
      // NUL is dropped.
      afterLf = b == kLf;
      if (b != kNul) line.Add(static_cast<uint8_t>(b));
      continue;
    }
    if (b == kCr) {
      const int next = textfile::TakeByte(record);
      if (next != textfile::kEndOfData && next != kLf) textfile::PutBack(record);
      break;
    }
    if (b == kLf) {
      afterLf = true;
      line.Add(kLf);
    } else if (b != kNul) {
      line.Add(static_cast<uint8_t>(b));
    }
  }
  return line.Finish();
}

}  // namespace vorla
