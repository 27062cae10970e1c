// The record of the DOS calls a run made, in order, for tests that check the
// shape of a run (which functions, on which handle, with what count).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct DosCall {
  // The function: AH, or AH and AL together for the functions that take a
  // subfunction in AL (4400h, 4401h, 3300h, 3301h).
  uint16_t function = 0;
  uint16_t handle = 0;  // BX where the function takes a handle
  uint16_t count = 0;   // CX of reads and writes
  // The call's other input: AL of 3Dh (access) and 42h (method), CX of 3Ch
  // and 4Eh (attributes), DL of 0Eh and 47h (drive), DX of 4401h.
  uint16_t argument = 0;
  std::string path;     // the ASCIIZ path of path functions (the old name of 56h)
  std::string newPath;  // the new name of 56h
  bool carry = false;   // the answer
  uint16_t ax = 0;
};

class CallLog {
 public:
  // The index Record() answers while recording is off.
  static constexpr size_t kNotRecorded = static_cast<size_t>(-1);

  // Appends a call and answers its index (0-based) for Answer().
  size_t Record(DosCall call) {
    if (!enabled_) return kNotRecorded;
    calls_.push_back(std::move(call));
    return calls_.size() - 1;
  }
  // Fills in the answer of a recorded call.
  void Answer(size_t index, bool carry, uint16_t ax) {
    if (index == kNotRecorded || index >= calls_.size()) return;
    calls_[index].carry = carry;
    calls_[index].ax = ax;
  }
  const std::vector<DosCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  // Recording is on unless a benchmark turns it off.
  void SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled && clearOnRecording_ != nullptr) *clearOnRecording_ = false;
  }
  // A flag cleared whenever recording is turned on (the machine's
  // plain-output flag).
  void ClearOnRecording(bool* flag) { clearOnRecording_ = flag; }
  bool Enabled() const { return enabled_; }

 private:
  std::vector<DosCall> calls_;
  bool enabled_ = true;
  bool* clearOnRecording_ = nullptr;
};

}  // namespace pc
