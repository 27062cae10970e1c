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
  std::string path;     // the ASCIIZ path of path functions
  bool carry = false;   // the answer
  uint16_t ax = 0;
};

class CallLog {
 public:
  // Appends a call and answers its index (0-based) for Answer().
  size_t Record(DosCall call) {
    calls_.push_back(std::move(call));
    return calls_.size() - 1;
  }
  // Fills in the answer of a recorded call.
  void Answer(size_t index, bool carry, uint16_t ax) {
    calls_[index].carry = carry;
    calls_[index].ax = ax;
  }
  const std::vector<DosCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<DosCall> calls_;
};

}  // namespace pc
