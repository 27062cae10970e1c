#include "frame/frame_state.h"

namespace vorla::frame {
namespace {

FrameState state;

}  // namespace

FrameState& State() {
  return state;
}

void ResetFrameState() {
  state = FrameState{};
}

}  // namespace vorla::frame
