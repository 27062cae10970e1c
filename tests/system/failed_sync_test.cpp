// A host sync that fails at any point of the replacement is the DOS call's
// failure: a write fault on the drive, which the program ends with as error
// 25, never with 0 over a replacement that may not be on the disk. The
// route file is left intact or replaced, by where the sync failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/pc/host/host_calls.h"
#include "support/whole_run.h"
#include "system/fixtures.h"

namespace {

using pc::host::SyncTarget;

// Fails the nth host sync of one target from now on, once.
class FailingSync {
 public:
  FailingSync(SyncTarget target, int nth) {
    pc::host::SetSyncFaultHook([this, target, nth](SyncTarget made) {
      if (made != target || ++seen_ != nth) return 0;
      fired_ = true;
      return EIO;
    });
  }
  FailingSync(const FailingSync&) = delete;
  FailingSync& operator=(const FailingSync&) = delete;
  ~FailingSync() { pc::host::SetSyncFaultHook(nullptr); }

  bool Fired() const { return fired_; }

 private:
  int seen_ = 0;  // counted under the host calls' lock
  bool fired_ = false;
};

enum class RouteLeft { kIntact, kReplaced };

TEST(FailedSync, EndsTheRunWithAWriteFaultAndTheRouteFileRecoverable) {
  constexpr int kWriteFault = 25;
  const std::string tiny = vorla_test::system::Tiny().route;
  const std::string tinyKept = "alpha\r\nbeta\r\n";
  // More than the background syncs of a large file take at a time.
  const std::string large = vorla_test::system::DistinctLines(100000, 60, "line ");
  struct Case {
    const char* where;
    SyncTarget target;
    int nth;
    const std::string& route;
    const std::string& kept;
    RouteLeft left;
    uint16_t failed;  // the DOS function whose sync it is
  };
  const Case cases[] = {
      {"new file's entry (3Ch)", SyncTarget::kDirectory, 1, tiny, tinyKept, RouteLeft::kIntact,
       0x3C},
      {"new file's data at its close", SyncTarget::kFile, 1, tiny, tinyKept, RouteLeft::kIntact,
       0x3E},
      {"new file's data behind the program", SyncTarget::kFileData, 1, large, large,
       RouteLeft::kIntact, 0x3E},
      // The delete makes no change on the host, and so no sync of its own.
      {"new file's new name over the route file (56h)", SyncTarget::kDirectory, 2, tiny, tinyKept,
       RouteLeft::kReplaced, 0x56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    vorla_test::RunSetup setup;
    setup.route = c.route;
    vorla_test::Outcome run;
    {
      const FailingSync failing(c.target, c.nth);
      run = vorla_test::RunWhole(setup);
      EXPECT_TRUE(failing.Fired());
    }
    EXPECT_EQ(run.exitCode, kWriteFault);
    EXPECT_EQ(run.openHandles, 0);
    // The program goes no further in the replacement than the failed call.
    bool deleted = false;
    bool renamed = false;
    for (const pc::DosCall& call : run.calls) {
      deleted = deleted || call.function == 0x41;
      renamed = renamed || call.function == 0x56;
    }
    EXPECT_EQ(deleted, c.failed == 0x41 || c.failed == 0x56);
    EXPECT_EQ(renamed, c.failed == 0x56);
    switch (c.left) {
      case RouteLeft::kIntact:
        EXPECT_TRUE(run.routeExists && run.route == c.route);
        break;
      case RouteLeft::kReplaced:
        EXPECT_TRUE(run.routeExists && run.route == c.kept);
        EXPECT_FALSE(run.newExists);
        break;
    }
  }
}

}  // namespace
