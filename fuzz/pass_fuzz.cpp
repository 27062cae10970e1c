// The whole program on arbitrary route-file bytes, compared with the model
// of the pass. The first byte chooses the memory DOS has: every run gives
// the model's result exactly, or stops with 7 or 14 and leaves the route
// file as it was; either way nothing is left open or taken.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "support/route_model.h"
#include "support/whole_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vorla_test::RunSetup setup;
  setup.memoryKb = (data[0] & 0x80) != 0 ? 5u + data[0] % 60u : 640u;
  setup.route.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  const vorla_test::Outcome run = vorla_test::RunWhole(setup);

  const vorla_test::ModelResult model = vorla_test::ModelPass(setup.route);
  const std::string display = vorla_test::ModelRedirectedOutput(model.dropped);
  FUZZ_CHECK(run.openHandles == 0, "%d handles left open", run.openHandles);
  FUZZ_CHECK(run.vectorsGivenBack && run.breakCheckingGivenBack, "start-up state not given back");
  if (run.exitCode == 0) {
    FUZZ_CHECK(run.routeExists && run.route == model.newFile, "result differs from the model");
    FUZZ_CHECK(!run.newExists, "the new file is left");
    FUZZ_CHECK(run.output == display, "display differs from the model");
    return 0;
  }
  FUZZ_CHECK(run.exitCode == 7 || run.exitCode == 14, "exit code %d", run.exitCode);
  FUZZ_CHECK(run.routeExists && run.route == setup.route, "route file changed by a failed run");
  FUZZ_CHECK(!run.newExists || model.newFile.compare(0, run.newFile.size(), run.newFile) == 0,
             "the new file is not a beginning of the result");
  FUZZ_CHECK(display.compare(0, run.output.size(), run.output) == 0,
             "output is not a beginning of the display");
  return 0;
}
