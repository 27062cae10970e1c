// One host file as the emulated DOS holds it open: a single descriptor and a
// single buffer shared by every handle on the file, as DOS shares its sector
// buffers, so that a read on one handle sees what another handle wrote.
//
// The buffer is a window of the file: reads are served from it and refill
// it with one large host read; writes go into it and reach the host when the
// window moves, when it is flushed (close, seek, truncation, disk reset) or
// when it is full. A host failure while writing out on the way (the data
// belongs to earlier calls) is kept as the file's pending error, which the
// next call of a handle that writes reports.
//
// Once a megabyte has been written out, or read from a file the program
// does not write, a thread of the file's own does the host work that can go
// on behind the program (HostBackground): write-back and syncs, so that the
// sync at close finds little left to do, or dropping the cached pages the
// program has read past. That changes nothing in what the program sees or
// in what a sync guarantees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/pc/host/fd.h"
#include "platform/pc/host/held_bytes.h"
#include "platform/pc/host/host_background.h"
#include "platform/tuning.h"

namespace pc {

class HostFile {
 public:
  // Bytes the window holds: more than one DOS call can move (64 KB).
  static constexpr uint32_t kWindowBytes = platform::tuning::kHostWindowBytes;
  static_assert(kWindowBytes >= 64 * 1024);

  // sizeBytes: the file's size on the host when it was opened.
  HostFile(Fd fd, bool writable, uint64_t sizeBytes, std::string hostPath);
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool Writable() const { return writable_; }
  // The host descriptor every handle on the file shares.
  int Descriptor() const { return fd_.Get(); }
  // Takes fd, open for reading and writing on the same file, in place of
  // the descriptor opened for reading only.
  void Reopened(Fd fd);
  const std::string& HostPath() const { return hostPath_; }
  // The file's size as DOS sees it, buffered data included.
  uint64_t Size() const { return size_; }
  bool Dirty() const { return dirtyEnd_ > dirtyStart_; }
  // True when data reached the host since the last Sync().
  bool Unsynced() const { return unsynced_ || Dirty(); }

  // The window's valid bytes, for a reader that copies from it directly:
  // what ReadAt would answer for a read they hold whole.
  const HeldBytes& Held() const { return held_; }
  // Copies up to count bytes from position on into data. Answers the bytes
  // read (0 at or past the end), or -errno when the host read fails.
  // Inline while the window holds all count bytes, as it does for all but
  // one of a sequential reader's calls per window.
  int64_t ReadAt(uint64_t position, uint8_t* data, uint32_t count) {
    if (held_.Holds(position, count)) {
      __builtin_memcpy(data, held_.data + (position - held_.start), count);
      return count;
    }
    return ReadAtSlowly(position, data, count);
  }
  // Puts count bytes (at most kWindowBytes) at position. Inline where they
  // go on from the window's unwritten bytes at its end and leave room in
  // it, as a sequential writer's calls do.
  void WriteAt(uint64_t position, const uint8_t* data, uint32_t count) {
    if (dirtyEnd_ > dirtyStart_ && dirtyEnd_ == held_.length &&
        position == held_.start + dirtyEnd_ && count < kWindowBytes - dirtyEnd_) {
      written_ = true;
      __builtin_memcpy(window_.get() + dirtyEnd_, data, count);
      dirtyEnd_ += count;
      held_.length = dirtyEnd_;
      if (position + count > size_) size_ = position + count;
      return;
    }
    WriteAtSlowly(position, data, count);
  }
  // Writes out, then cuts or extends the file to size. Answers 0 or errno.
  int Truncate(uint64_t size);
  // Writes out buffered data; a failure becomes the pending error.
  void Flush();
  // Forgets buffered data without writing it (a write DOS was told to
  // ignore).
  void Discard();
  // Writes out and makes the file's data durable. Answers 0 or errno.
  int Sync();
  // The first host failure since the last call, or 0; clears it.
  int TakePendingError() { return std::exchange(pendingError_, 0); }
  // The same error, left in place: 0 while there is none.
  const int& PendingError() const { return pendingError_; }

 private:
  Fd fd_;
  bool writable_ = false;
  std::string hostPath_;
  uint64_t size_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  // The window's place in the file and its valid bytes (start + length <=
  // size_); data is window_'s.
  HeldBytes held_;
  uint32_t dirtyStart_ = 0;  // the unwritten bytes, relative to held_.start
  uint32_t dirtyEnd_ = 0;
  int pendingError_ = 0;
  bool unsynced_ = false;
  // Bytes written out or read since the file was opened, until the
  // background takes over.
  uint64_t streamed_ = 0;
  bool written_ = false;  // written or cut since it was opened
  std::unique_ptr<HostBackground> background_;

  int64_t ReadAtSlowly(uint64_t position, uint8_t* data, uint32_t count);
  void WriteAtSlowly(uint64_t position, const uint8_t* data, uint32_t count);
  // Counts bytes moved; starts the background once there are enough.
  void Streamed(uint64_t bytes);
};

}  // namespace pc
