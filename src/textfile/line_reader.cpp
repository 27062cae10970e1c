// ReadLine: one line by the line rules. CR or CR LF ends a line; a lone LF is
// data, and so is a CR right after an LF; NUL bytes are dropped; the end of
// the data (or a Ctrl-Z) ends the last line.
//
// Bytes between those that the rules look at are ordinary data: they are
// skipped in blocks (FindControlByte) and copied as runs, with the same
// result as taking them one by one.
#include "textfile/line_reader.h"

#include <cstddef>

#include "runtime/block_copy.h"
#include "runtime/error_trap.h"
#include "textfile/byte_reader.h"

namespace vorla {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kNul = 0x00;
constexpr uint16_t kPieceBytes = 255;
// The piece's room: a block copy into it may write past its last byte.
constexpr uint16_t kPieceRoom = kPieceBytes + 129;
constexpr uint16_t kLongestLine = 32766;

// A CR LF pair from at on, tested as one 16-bit word in the machine's own
// byte order: the pair's bytes as they lie in memory.
bool CrLfAt(const uint8_t* at) {
  static constexpr uint8_t kPair[2] = {kCr, kLf};
  uint16_t word = 0;
  uint16_t pair = 0;
  __builtin_memcpy(&word, at, sizeof word);
  __builtin_memcpy(&pair, kPair, sizeof pair);
  return word == pair;
}

// On a character device Ctrl-Z is ordinary data.
bool IsSpecial(uint8_t b, bool isDevice) {
  return b == kCr || b == kLf || b == kNul || (b == textfile::kCtrlZ && !isDevice);
}

// The index of the first byte from controlByte on that the rules look at,
// or filled; controlByte is the first control byte from position on, or
// the end of the data in the buffer. Every byte the rules look at lies
// below 20h: only a control byte the rules take as data (TAB, say) sends
// the search on again.
uint16_t SpecialFrom(const ChannelRecord& record, const uint8_t* controlByte) {
  const uint8_t* const buffer = record.buffer;
  const uint8_t* const end = buffer + record.filled;
  const uint8_t* const readableEnd = buffer + record.bufferSize;
  const uint8_t* at = controlByte;
  while (at != end && !IsSpecial(*at, record.isDevice)) {
    ++at;
    at = FindControlByte(at, end, static_cast<uint32_t>(readableEnd - at));
  }
  return static_cast<uint16_t>(at - buffer);
}

// The first control byte from position on, or the end of the data in the
// buffer; the search skips the bytes above 1Fh in blocks.
const uint8_t* NextControlByte(const ChannelRecord& record) {
  const uint8_t* const at = record.buffer + record.position;
  return FindControlByte(at, record.buffer + record.filled,
                         static_cast<uint32_t>(record.bufferSize - record.position));
}

// The first index from position on that holds a byte the rules look at, or
// filled.
uint16_t NextSpecial(const ChannelRecord& record) {
  return SpecialFrom(record, NextControlByte(record));
}

// The line being collected: a scratch piece of 255 bytes, appended to the
// line so far only when a further byte needs the room, so a line that fits
// the piece takes no string space until it is complete.
class LineCollector {
 public:
  LineCollector() = default;

  // A line whose first pieceLength bytes are in the piece already.
  explicit LineCollector(uint16_t pieceLength) : pieceLength_(pieceLength) {}

  static uint8_t* Piece() { return piece_; }

  // readable bytes may be read from bytes on (at least count).
  void Add(const uint8_t* bytes, uint16_t count, uint16_t readable) {
    while (count > 0) {
      if (pieceLength_ == kPieceBytes) AppendPiece();
      const uint16_t room = static_cast<uint16_t>(kPieceBytes - pieceLength_);
      const uint16_t take = count < room ? count : room;
      if (soFarLength_ + pieceLength_ + take > kLongestLine) {
        RaiseError(ErrorNumber::kIllegalFunctionCall);
      }
      CopyValueBytes(piece_ + pieceLength_, bytes, take, readable,
                     static_cast<uint32_t>(kPieceRoom - pieceLength_));
      pieceLength_ = static_cast<uint16_t>(pieceLength_ + take);
      bytes += take;
      count = static_cast<uint16_t>(count - take);
      readable = static_cast<uint16_t>(readable - take);
    }
  }

  // A byte that has room in the piece and keeps the line within its
  // longest is stored at once, as Add would store it.
  void Add(uint8_t b) {
    if (pieceLength_ < kPieceBytes && soFarLength_ + pieceLength_ < kLongestLine) {
      piece_[pieceLength_++] = b;
      return;
    }
    Add(&b, 1, 1);
  }

  // The finished line: the last piece appended, then the whole copied once
  // more into a value of its exact length.
  Text Finish() {
    if (soFarLength_ == 0) return CopyBytesInBlock(piece_, pieceLength_, kPieceRoom);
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
  static inline uint8_t piece_[kPieceRoom] = {};
  uint16_t pieceLength_ = 0;
  Text soFar_;
  uint16_t soFarLength_ = 0;
};

// The common line: ended by CR LF in the buffer and short enough for the
// piece, its bytes from 20h up, from the record's next byte on; controlByte
// is NextControlByte's answer. Such a line's first byte is a CR or lies
// from 20h up, so it is at hand (ByteAtHand) while the channel has more
// data.
[[gnu::always_inline]] inline bool IsCommonLine(const ChannelRecord& record,
                                                const uint8_t* controlByte) {
  const auto controlAt = static_cast<uint16_t>(controlByte - record.buffer);
  return controlAt + 1u < record.filled && controlAt - record.position <= kPieceBytes &&
         CrLfAt(controlByte);
}

// The common line taken as ReadOtherLine's loop would take it, except that
// the value the piece would be copied into is made from the buffer at once,
// with the same bytes and the same memory taken.
[[gnu::always_inline]] inline Text TakeCommonLine(ChannelRecord& record,
                                                  const uint8_t* controlByte) {
  const uint16_t from = record.position;
  const auto controlAt = static_cast<uint16_t>(controlByte - record.buffer);
  record.position = static_cast<uint16_t>(controlAt + 2);
  return CopyBytesInBlock(record.buffer + from, static_cast<uint16_t>(controlAt - from),
                          static_cast<uint16_t>(record.bufferSize - from));
}

// The line from the record's next byte on, which is at hand (ByteAtHand),
// when it is not the common line; controlByte is NextControlByte's answer.
Text ReadOtherLine(ChannelRecord& record, const uint8_t* controlByte) {
  const uint16_t from = record.position;
  const auto readable = static_cast<uint16_t>(record.bufferSize - from);
  uint16_t stop = SpecialFrom(record, controlByte);
  const auto length = static_cast<uint16_t>(stop - from);
  // A lone CR ends such a line as well, unless a Ctrl-Z after it ends the
  // data: the loop's way of meeting that.
  if (length <= kPieceBytes && stop + 1u < record.filled && record.buffer[stop] == kCr) {
    const uint8_t next = record.buffer[stop + 1];
    if (next != textfile::kCtrlZ || record.isDevice) {
      record.position = static_cast<uint16_t>(stop + (next == kLf ? 2 : 1));
      return CopyBytesInBlock(record.buffer + from, length, readable);
    }
  }
  // The bytes before the first one the rules look at are data, consumed
  // before they are collected, as taking them one by one would have done;
  // after each byte handled below the same again, unless after an LF.
  uint16_t collected = 0;
  // A short line the buffer's end cuts, its bytes from 20h up: the loop's
  // first round, its head in the piece while the buffer is refilled and a
  // CR LF at the new buffer's first control byte ending it, each piece
  // copied at once.
  if (stop == record.filled && length <= kPieceBytes) {
    uint8_t* const piece = LineCollector::Piece();
    record.position = stop;
    CopyValueBytes(piece, record.buffer + from, length, readable, kPieceRoom);
    if (textfile::TakeByteSlowly(record) == textfile::kEndOfData) {
      return CopyBytesInBlock(piece, length, kPieceRoom);
    }
    textfile::PutBack(record);
    const uint8_t* const nextControl = NextControlByte(record);
    const auto controlAt = static_cast<uint16_t>(nextControl - record.buffer);
    if (controlAt + 1u < record.filled && controlAt <= kPieceBytes - length &&
        CrLfAt(nextControl)) {
      if (controlAt != 0) {
        CopyValueBytes(piece + length, record.buffer, controlAt, record.bufferSize,
                       static_cast<uint32_t>(kPieceRoom - length));
      }
      record.position = static_cast<uint16_t>(controlAt + 2);
      return CopyBytesInBlock(piece, static_cast<uint16_t>(length + controlAt), kPieceRoom);
    }
    // Any other rest: the loop goes on from the new buffer's first byte.
    collected = length;
    stop = SpecialFrom(record, nextControl);
  }
  LineCollector line(collected);
  bool afterLf = false;
  for (;;) {
    if (stop > record.position) {
      const uint16_t start = record.position;
      record.position = stop;
      line.Add(record.buffer + start, static_cast<uint16_t>(stop - start),
               static_cast<uint16_t>(record.bufferSize - start));
      // The data ran out in the middle of the line: the next byte comes
      // from a refill, and the new buffer is searched from it on as the
      // rest of this one was, a CR LF at its first control byte ending the
      // line at once.
      if (stop == record.filled) {
        if (textfile::TakeByteSlowly(record) == textfile::kEndOfData) break;
        textfile::PutBack(record);
        const uint8_t* const controlByte = NextControlByte(record);
        const auto controlAt = static_cast<uint16_t>(controlByte - record.buffer);
        if (controlAt + 1u < record.filled && CrLfAt(controlByte)) {
          line.Add(record.buffer, controlAt, record.bufferSize);
          record.position = static_cast<uint16_t>(controlAt + 2);
          break;
        }
        stop = SpecialFrom(record, controlByte);
        continue;
      }
    }
    const int b = textfile::TakeByte(record);
    if (b == textfile::kEndOfData) break;
    if (afterLf) {
      // LF keeps the after-LF state; every other byte leaves it, and only
      // NUL is dropped.
      afterLf = b == kLf;
      if (b != kNul) line.Add(static_cast<uint8_t>(b));
    } else if (b == kCr) {
      const int next = textfile::TakeByte(record);
      if (next != textfile::kEndOfData && next != kLf) textfile::PutBack(record);
      break;
    } else if (b == kLf) {
      afterLf = true;
      line.Add(kLf);
    } else if (b != kNul) {
      line.Add(static_cast<uint8_t>(b));
    }
    stop = !afterLf && record.moreData && record.position < record.filled ? NextSpecial(record)
                                                                          : record.position;
  }
  return line.Finish();
}

// The line from the record's next byte on, which is at hand (ByteAtHand).
Text ReadLineAtHand(ChannelRecord& record) {
  const uint8_t* const controlByte = NextControlByte(record);
  if (IsCommonLine(record, controlByte)) return TakeCommonLine(record, controlByte);
  return ReadOtherLine(record, controlByte);
}

}  // namespace

Text ReadLine(Channel channel) {
  if (channel < 1 || channel > 255) RaiseError(ErrorNumber::kBadFileNumber);
  ChannelRecord* found = FindChannel(channel);
  if (found == nullptr) RaiseError(ErrorNumber::kBadFileNumber);
  if (found->mode != ChannelMode::kInput) RaiseError(ErrorNumber::kInputPastEnd);
  ChannelRecord& record = *found;
  if (!textfile::ByteAtHand(record)) {
    if (textfile::TakeByteSlowly(record) == textfile::kEndOfData) {
      RaiseError(ErrorNumber::kInputPastEnd);
    }
    textfile::PutBack(record);
  }
  return ReadLineAtHand(record);
}

bool ReadLineUnlessAtEnd(Channel channel, Text& line) {
  ChannelRecord* const found = FindChannel(channel);
  if (found == nullptr) RaiseError(ErrorNumber::kBadFileNumber);
  if (found->mode != ChannelMode::kInput) RaiseError(ErrorNumber::kBadFileMode);
  ChannelRecord& record = *found;
  // While the channel has more data in the buffer, the common line is at
  // hand: the search for its CR LF answers the end-of-file test as well, and
  // serves ReadLine's other ways when a byte is at hand all the same. An
  // empty buffer goes the end-of-file test's way at once.
  if (record.position < record.filled && record.moreData) {
    const uint8_t* const controlByte = NextControlByte(record);
    const bool common = IsCommonLine(record, controlByte);
    if (common || textfile::ByteAtHand(record)) {
      if (channel < 1 || channel > 255) RaiseError(ErrorNumber::kBadFileNumber);
      line = common ? TakeCommonLine(record, controlByte) : ReadOtherLine(record, controlByte);
      return true;
    }
  }
  if (textfile::NoByteLeft(record)) return false;
  // The end-of-file test found the channel, an input channel, and left a
  // byte at hand: of ReadLine's tests only the range of the number is left.
  if (channel < 1 || channel > 255) RaiseError(ErrorNumber::kBadFileNumber);
  line = ReadLineAtHand(record);
  return true;
}

}  // namespace vorla
