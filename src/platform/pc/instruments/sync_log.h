// The record of the syncs the drives made, each with the DOS call it
// belongs to, for tests that check when the run's changes became durable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/pc/drives/drive.h"
#include "platform/pc/instruments/call_log.h"

namespace pc {

// A file's data, or a directory's entries, made durable.
struct HostSync {
  enum class Kind { kFileData, kDirectory };
  Kind kind = Kind::kFileData;
  std::string hostPath;
  size_t callIndex = 0;  // in the call log: the DOS call that made it
};

class SyncLog final : public drives::SyncObserver {
 public:
  explicit SyncLog(const CallLog& calls) : calls_(calls) {}

  void Synced(drives::SyncKind kind, const std::string& hostPath) override {
    const HostSync::Kind made = kind == drives::SyncKind::kFileData ? HostSync::Kind::kFileData
                                                                    : HostSync::Kind::kDirectory;
    syncs_.push_back(HostSync{made, hostPath, calls_.UnderWay()});
  }
  const std::vector<HostSync>& Syncs() const { return syncs_; }

 private:
  const CallLog& calls_;
  std::vector<HostSync> syncs_;
};

}  // namespace pc
