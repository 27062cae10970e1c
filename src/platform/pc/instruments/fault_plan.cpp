#include "platform/pc/instruments/fault_plan.h"

namespace pc {

void FaultPlan::Add(FaultTrigger trigger, Fault fault) {
  if (trigger.nth == 0) trigger.nth = 1;
  entries_.push_back(Entry{trigger, fault, 0, false});
}

void FaultPlan::Clear() {
  entries_.clear();
}

std::optional<Fault> FaultPlan::Consult(uint16_t function, std::optional<uint16_t> handle) {
  if (watcher_ != nullptr) watcher_(watcherContext_, function, handle);
  std::optional<Fault> firing;
  for (Entry& entry : entries_) {
    if (entry.spent) continue;
    const FaultTrigger& trigger = entry.trigger;
    if (trigger.function && *trigger.function != function) continue;
    if (trigger.handle && (!handle || *trigger.handle != *handle)) continue;
    // Every armed trigger counts the call, so that two plans on the same
    // calls keep their own countdowns.
    ++entry.seen;
    if (firing || entry.seen < trigger.nth) continue;
    if (!trigger.persistent) entry.spent = true;
    firing = entry.fault;
    ++fired_;
  }
  return firing;
}

}  // namespace pc
