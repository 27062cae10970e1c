// Faults injected into the emulated DOS for tests. (Filled in by the Text
// files work.)
#pragma once

namespace pc {

class FaultPlan {};

}  // namespace pc
