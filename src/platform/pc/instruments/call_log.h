// The record of the DOS calls a run made, in order, for tests that check the
// shape of a run (which functions, on which handle, with what count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
  // Recording is on unless a test turns it off.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }

  // The call under way, for what happens inside it (a sync): Enter makes
  // the call with index the one under way and answers the one it was in,
  // for Leave to go back to when the call ends.
  std::optional<size_t> Enter(size_t index) { return std::exchange(underWay_, index); }
  void Leave(std::optional<size_t> previous) { underWay_ = previous; }
  // The index of the call under way, or the index the next call will have
  // when none is.
  size_t UnderWay() const { return underWay_ ? *underWay_ : calls_.size(); }

 private:
  std::vector<DosCall> calls_;
  bool enabled_ = true;
  std::optional<size_t> underWay_;
};

}  // namespace pc
