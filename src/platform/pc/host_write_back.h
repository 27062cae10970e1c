// Makes the data written to one host file durable in the background while
// the program goes on writing, so that the sync at close finds little left
// to do.
//
// A sync's cost is mostly the storage below the host's page cache taking
// the data written since the last one, so it grows with the file. This
// thread starts the host's write-back for every megabyte written out and
// syncs the file's data every few megabytes; the sync at close then only
// covers the tail. It adds no guarantee and takes none away: until that
// last sync nothing about the file is promised durable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/pc/host_paths.h"

namespace pc {

class HostWriteBack {
 public:
  // Bytes written out before the host is asked to start writing them back.
  static constexpr uint64_t kStartBytes = uint64_t{1} << 20;
  // Bytes written out between two background syncs of the file's data.
  static constexpr uint64_t kSyncBytes = uint64_t{4} << 20;

  // Works on its own duplicate of fd. Answers nullptr when the host cannot
  // give a descriptor or a thread: the file is then only synced at close.
  static std::unique_ptr<HostWriteBack> Start(int fd);

  explicit HostWriteBack(Fd fd);
  HostWriteBack(const HostWriteBack&) = delete;
  HostWriteBack& operator=(const HostWriteBack&) = delete;
  // Waits for the work under way, then ends the thread.
  ~HostWriteBack();

  // The file's bytes before end have reached the host.
  void Written(uint64_t end);

  // Waits until the background has done what it was given and answers the
  // first host failure met since the last call, or 0. The descriptor shares its error
  // state with the file's own, so a failure the background sync reported
  // would otherwise be lost to the sync at close.
  int Settle();

 private:
  void Run();

  Fd fd_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  uint64_t written_ = 0;  // bytes before it have reached the host
  uint64_t started_ = 0;  // write-back asked for up to here
  uint64_t synced_ = 0;   // synced up to here
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;  // last: started once the fields above exist
};

}  // namespace pc
