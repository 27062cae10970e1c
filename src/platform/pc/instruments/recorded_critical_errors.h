// The critical-error path as the instruments see it: every critical error
// is recorded in the call log (as function 2400h, di in the handle field)
// before the handler at vector 24h is called.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/pc/instruments/call_log.h"
#include "platform/pc/kernel/critical_error_path.h"

namespace pc {

class RecordedCriticalErrors final : public CriticalErrorPath {
 public:
  RecordedCriticalErrors(CallLog& calls, CriticalErrorPath& handler)
      : calls_(calls), handler_(handler) {}

  uint8_t Raise(uint8_t ah, uint16_t di, uint16_t deviceAttributes) override {
    DosCall call;
    call.function = 0x2400;
    call.handle = di;
    calls_.Record(std::move(call));
    return handler_.Raise(ah, di, deviceAttributes);
  }

 private:
  CallLog& calls_;
  CriticalErrorPath& handler_;
};

}  // namespace pc
