// The host work for one large file that can go on behind the program, on a
// thread of its own: nothing the program sees depends on when it is done.
//
// Written data is made durable while the program goes on writing. A sync's
// cost is mostly the storage below the host's page cache taking the data
// written since the last one, so it grows with the file: the thread starts
// the host's write-back for every megabyte written out and syncs the file's
// data every few megabytes, and the sync at close then only covers the
// tail. That adds no guarantee and takes none away: until the last sync
// nothing about the file is promised durable.
//
// A file the program only reads has its cached pages dropped once the
// program has read past them, as a sequential reader does not come back for
// them: the host then does not have to free them all at once when the file
// is deleted, and the cache keeps what others use. Only pages the host has
// written back are dropped: for a dirty page the host would first write it
// out, work and disk traffic for a file the program is often about to
// delete.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/pc/host/fd.h"
#include "platform/tuning.h"

namespace pc {

class HostBackground {
 public:
  // Bytes written out before the host is asked to start writing them back;
  // bytes read past before their pages are dropped.
  static constexpr uint64_t kStartBytes = platform::tuning::kBackgroundStartBytes;
  // Bytes written out between two background syncs of the file's data.
  static constexpr uint64_t kSyncBytes = platform::tuning::kBackgroundSyncBytes;

  // Drops the cached pages of fd's bytes from from to to when the host tells
  // that none of them is dirty; answers whether it did. A host that cannot
  // tell keeps them all: the write-back a drop of dirty pages starts costs
  // more than the clean pages' drop saves.
  static bool DropCleanPages(int fd, uint64_t from, uint64_t to);
  // The dirty pages the host caches of fd's bytes from from to to; none
  // when it cannot tell.
  static std::optional<uint64_t> DirtyPages(int fd, uint64_t from, uint64_t to);

  // Works on its own duplicate of fd. Answers nullptr when the host cannot
  // give a descriptor or a thread: the work is then left to the calls.
  static std::unique_ptr<HostBackground> Start(int fd);

  explicit HostBackground(Fd fd);
  HostBackground(const HostBackground&) = delete;
  HostBackground& operator=(const HostBackground&) = delete;
  // Waits for the step under way, then ends the thread.
  ~HostBackground();

  // The file's bytes before end have reached the host.
  void Written(uint64_t end);
  // The program has read the file's bytes before end and does not need
  // them again.
  void ReadPast(uint64_t end);

  // Waits until the background has done what it was given and answers the
  // first host failure met since the last call, or 0. The descriptor shares
  // its error state with the file's own, so a failure the background sync
  // reported would otherwise be lost to the sync at close.
  int Settle();

 private:
  bool HasWork() const;
  // Moves mark, guarded by the mutex, up to end and wakes the thread when
  // that gives it work.
  void MoveOn(uint64_t& mark, uint64_t end);
  void Run();

  Fd fd_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  uint64_t written_ = 0;  // bytes before it have reached the host
  uint64_t started_ = 0;  // write-back asked for up to here
  uint64_t synced_ = 0;   // synced up to here
  uint64_t readPast_ = 0;
  uint64_t dropped_ = 0;  // cached pages dropped up to here
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;  // last: started once the fields above exist
};

}  // namespace pc
