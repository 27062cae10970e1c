// Faults injected into the emulated DOS for tests. The instrument layer in
// front of the kernel asks the plan about every DOS call but 59h before the
// call goes on; a fault that fires on a file service replaces what the
// drive would have done with the answer DOS gives for that fault, and one
// that fires on a process service leaves its answer as it is.
//
// Example: the second write on handle 5 finds the disk full after 100 bytes,
// and every close after that meets a "not ready" critical error:
//
//   pc::FaultPlan& faults = machine.faults;
//   faults.Add({.nth = 2, .function = 0x40, .handle = 5},
//              {.kind = pc::FaultKind::kShortWrite, .bytesWritten = 100});
//   faults.Add({.function = 0x3E, .persistent = true},
//              {.kind = pc::FaultKind::kCriticalError, .criticalCode = 0x02});
//   ... run ...
//   EXPECT_EQ(faults.FiredCount(), 2u);
//
// A kDosError fault answers carry with dosError (and 59h then answers
// extendedError, or dosError when that is 0). A kShortWrite fault on 40h
// writes bytesWritten bytes and answers them with carry clear, as a full disk
// does. A kCriticalError fault calls the handler at vector 24h (ah bit 7 set
// for a character device, bit 0 for a write; di = criticalCode) and then
// completes as if nothing happened when the handler answers ignore, or
// answers carry with 83 when it answers fail.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

enum class FaultKind { kDosError, kShortWrite, kCriticalError };

struct Fault {
  FaultKind kind = FaultKind::kDosError;
  uint16_t dosError = 0;       // AX with carry (kDosError)
  uint16_t extendedError = 0;  // what 59h answers afterwards; 0 means dosError
  uint16_t bytesWritten = 0;   // kShortWrite: the bytes 40h still writes
  // kCriticalError: DI for INT 24h: 00h write-protected, 02h not ready,
  // 0Ah write fault, 0Bh read fault, 0Ch general failure.
  uint8_t criticalCode = 0;
  bool characterDevice = false;  // the fault is on a character device
};

// Which calls a fault fires on. A call matches when it is the given function
// (AH, or 4400h/4401h) and, where given, on the given handle; unset fields
// match every call.
struct FaultTrigger {
  uint32_t nth = 1;  // the nth matching call, 1-based
  std::optional<uint16_t> function = std::nullopt;
  std::optional<uint16_t> handle = std::nullopt;
  bool persistent = false;  // fire on the nth matching call and every one after it
};

class FaultPlan {
 public:
  // Arms a fault. Triggers count matching calls from the moment they are
  // added.
  void Add(FaultTrigger trigger, Fault fault);
  // Disarms every fault; the fired count stays.
  void Clear();
  // Asked by each service before it acts: answers the fault that fires on
  // this call, if any (the first armed one that fires). handle is the
  // call's handle, none for path functions.
  std::optional<Fault> Consult(uint16_t function, std::optional<uint16_t> handle);
  // How many faults have fired since the machine was made.
  uint32_t FiredCount() const { return fired_; }
  // True while any fault is armed or a watcher is set (lets the layer skip
  // the look-up).
  bool Armed() const { return !entries_.empty() || watcher_ != nullptr; }

  // A watcher sees every call the layer consults the plan about, before
  // any trigger does, so that a test can note the program's state at each
  // DOS call. nullptr removes it.
  using Watcher = void (*)(void* context, uint16_t function, std::optional<uint16_t> handle);
  void SetWatcher(Watcher watcher, void* context) {
    watcher_ = watcher;
    watcherContext_ = context;
  }

 private:
  struct Entry {
    FaultTrigger trigger;
    Fault fault;
    uint32_t seen = 0;  // matching calls so far
    bool spent = false;
  };
  std::vector<Entry> entries_;
  uint32_t fired_ = 0;
  Watcher watcher_ = nullptr;
  void* watcherContext_ = nullptr;
};

}  // namespace pc
