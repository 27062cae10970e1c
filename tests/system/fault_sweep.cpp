#include "system/fault_sweep.h"

#include <cstdio>
#include <optional>
#include <regex>

#include "support/route_model.h"
#include "support/whole_run.h"
#include "system/fault_table.h"

namespace vorla_test::system {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);
constexpr uint16_t kStandardOutput = 1;

// The clean run of a fixture and what the sweep compares every faulted run
// with.
struct Baseline {
  SweepFixture fixture;
  RunDrive* drive = nullptr;
  Outcome clean;
  std::string expected;        // the model's result of the pass
  size_t deleteIndex = kNone;  // the clean run's successful 41h
};

// What a faulted run must show.
struct Expectation {
  uint32_t faults = 0;
  int exitCode = 0;
  std::vector<int> reports;  // the numbers of the fatal reports at the end, in order
  std::string display;       // standard output before the report
  size_t lastFault = 0;      // index of the last faulted call
};

std::string Hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

// Bytes the console wrote to standard output before calls[index].
size_t OutputBytesBefore(const std::vector<pc::DosCall>& calls, size_t index) {
  size_t bytes = 0;
  for (size_t i = 0; i < index && i < calls.size(); ++i) {
    if (calls[i].function == 0x40 && calls[i].handle == kStandardOutput) bytes += calls[i].count;
  }
  return bytes;
}

// The trigger that fires on calls[index] of a run that goes the same way.
pc::FaultTrigger TriggerFor(const std::vector<pc::DosCall>& calls, size_t index) {
  const pc::DosCall& call = calls[index];
  const bool byHandle = TakesHandle(call.function);
  uint32_t nth = 0;
  for (size_t i = 0; i <= index; ++i) {
    if (calls[i].function != call.function) continue;
    if (byHandle && calls[i].handle != call.handle) continue;
    ++nth;
  }
  pc::FaultTrigger trigger;
  trigger.nth = nth;
  trigger.function = call.function;
  if (byHandle) trigger.handle = call.handle;
  return trigger;
}

std::string Describe(const Baseline& base, const std::vector<pc::DosCall>& calls, size_t index,
                     const std::string& answer) {
  const pc::DosCall& call = calls[index];
  std::string text = base.fixture.name + ": call " + std::to_string(index) + " " +
                     StepName(ClassifyCall(calls, index)) + " fn " + Hex(call.function);
  if (TakesHandle(call.function)) text += " handle " + std::to_string(call.handle);
  // The trigger that replays the fault: the nth call of this function (on
  // this handle).
  text += " (nth " + std::to_string(TriggerFor(calls, index).nth) + ")";
  return text + ": " + answer;
}

bool SameCall(const pc::DosCall& a, const pc::DosCall& b) {
  return a.function == b.function && a.handle == b.handle && a.count == b.count &&
         a.argument == b.argument && a.path == b.path;
}

std::string Quote(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes.substr(0, 160)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  if (bytes.size() > 160) out += "...";
  return "\"" + out + "\"";
}

// While the route file is intact the new file holds a beginning of the
// result; a new file left by an earlier run may also be untouched, or, when
// its cutting was refused, keep its old bytes after those written over it.
bool NewFileAllowed(const Baseline& base, const std::string& newFile) {
  size_t same = 0;
  while (same < newFile.size() && same < base.expected.size() &&
         newFile[same] == base.expected[same]) {
    ++same;
  }
  if (same == newFile.size()) return true;
  if (!base.fixture.staleNewFile) return false;
  const std::string& stale = *base.fixture.staleNewFile;
  return newFile == stale || (newFile.size() == stale.size() &&
                              newFile.compare(same, std::string::npos, stale, same) == 0);
}

// Every invariant of one faulted run; answers what it broke.
std::vector<std::string> Check(const Baseline& base, const std::vector<pc::DosCall>& before,
                               size_t firstFault, const Outcome& run, const Expectation& e) {
  std::vector<std::string> broken;
  const auto fail = [&broken](const std::string& what) { broken.push_back(what); };

  if (run.faultsFired != e.faults) {
    fail("faults fired " + std::to_string(run.faultsFired) + ", expected " +
         std::to_string(e.faults));
  }
  for (size_t i = 0; i < firstFault && i < before.size(); ++i) {
    if (i >= run.calls.size() || !SameCall(run.calls[i], before[i])) {
      fail("the run went another way before the fault, at call " + std::to_string(i));
      break;
    }
  }
  if (run.exitCode != e.exitCode) {
    fail("exit code " + std::to_string(run.exitCode) + ", expected " + std::to_string(e.exitCode));
  }

  const std::string& display = e.display;
  std::string reports;
  for (const int n : e.reports) {
    char number[4];
    std::snprintf(number, sizeof number, "%02d", n);
    reports += "\r\nError " + std::string(number) +
               " occurred in line 0 of module VORLA    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
  }
  const bool displayed = run.output.compare(0, display.size(), display) == 0;
  if (!displayed || !std::regex_match(run.output.substr(display.size()), std::regex(reports))) {
    std::string told;
    for (const int n : e.reports) told += " " + std::to_string(n);
    fail("standard output " + Quote(run.output) + ", expected " + Quote(display) +
         (told.empty() ? std::string() : " and the reports of" + told));
  }

  if (run.openHandles != 0) fail(std::to_string(run.openHandles) + " DOS handles left open");
  if (!run.vectorsGivenBack) fail("vectors 00h/04h/24h not given back");
  if (!run.breakCheckingGivenBack) fail("Ctrl-Break checking not given back");

  const std::string original = base.fixture.route;
  const bool replaced = run.routeExists && !run.newExists && run.route == base.expected;
  if (run.routeExists && run.route != original && run.route != base.expected) {
    fail("route file holds neither its old bytes nor the result: " + Quote(run.route));
  }
  if (run.exitCode == 0 && !replaced) fail("exit code 0 but the route file was not replaced");
  if (run.exitCode != 0 && run.routeExists && run.route != original) {
    fail("exit code " + std::to_string(run.exitCode) + " but the route file was replaced");
  }
  if (!run.routeExists) {
    if (!run.newExists || run.newFile != base.expected) {
      fail("route file gone and the new file " +
           (run.newExists ? Quote(run.newFile) : std::string("missing")) + " is not the result");
    }
    if (base.deleteIndex == kNone || e.lastFault <= base.deleteIndex) {
      fail("route file gone though the fault struck before it was deleted");
    }
  } else if (run.newExists && !NewFileAllowed(base, run.newFile)) {
    fail("the new file is not a beginning of the result: " + Quote(run.newFile));
  }
  for (const std::string& name : run.entries) {
    if (name != "hroute.sys" && name != "hroute.new") fail("stray file " + name);
  }
  for (const std::string& finding : run.driveFindings) fail("the drive's check: " + finding);
  return broken;
}

Baseline MakeBaseline(const SweepFixture& fixture, RunDrive* drive) {
  Baseline base;
  base.fixture = fixture;
  base.drive = drive;
  base.expected = vorla_test::ModelPass(fixture.route).newFile;
  RunSetup setup;
  setup.route = fixture.route;
  setup.staleNewFile = fixture.staleNewFile;
  setup.dosMajor = fixture.dosMajor;
  setup.dosMinor = fixture.dosMinor;
  setup.drive = drive;
  base.clean = RunWhole(setup);
  for (size_t i = 0; i < base.clean.calls.size(); ++i) {
    const pc::DosCall& call = base.clean.calls[i];
    if (call.function == 0x41 && !call.carry) base.deleteIndex = i;
  }
  return base;
}

// The clean run is the model's run, or a run that the model cannot tell
// (a line too long for memory) ending in 14 with the route file intact.
void CheckClean(const Baseline& base, SweepReport& report) {
  const Outcome& clean = base.clean;
  const std::string display =
      vorla_test::ModelRedirectedOutput(vorla_test::ModelPass(base.fixture.route).dropped);
  if (clean.exitCode == 0) {
    if (clean.route != base.expected || clean.newExists || clean.output != display) {
      report.failures.push_back(base.fixture.name + ": the clean run differs from the model");
    }
  } else if (clean.exitCode != 14 || clean.route != base.fixture.route) {
    report.failures.push_back(base.fixture.name + ": the clean run failed with " +
                              std::to_string(clean.exitCode));
  }
  if (clean.openHandles != 0 || !clean.vectorsGivenBack || !clean.breakCheckingGivenBack) {
    report.failures.push_back(base.fixture.name + ": the clean run left something taken");
  }
  for (const std::string& finding : clean.driveFindings) {
    report.failures.push_back(base.fixture.name + ": the clean run's drive: " + finding);
  }
  ++report.runs;
}

RunSetup SpecWith(const Baseline& base, std::vector<PlannedFault> faults) {
  RunSetup setup;
  setup.route = base.fixture.route;
  setup.staleNewFile = base.fixture.staleNewFile;
  setup.dosMajor = base.fixture.dosMajor;
  setup.dosMinor = base.fixture.dosMinor;
  setup.faults = std::move(faults);
  setup.drive = base.drive;
  return setup;
}

void Record(SweepReport& report, const std::string& what, const std::vector<std::string>& broken) {
  for (const std::string& b : broken) report.failures.push_back(what + ": " + b);
}

// The expectation of a run with one fault at calls[index] of the clean run.
Expectation SingleExpectation(const Baseline& base, size_t index, std::optional<int> number) {
  Expectation e;
  e.faults = 1;
  e.lastFault = index;
  if (!number) {
    // The program carries on: the run is the clean run, but for a byte the
    // console lost.
    e.exitCode = base.clean.exitCode;
    e.display = base.clean.output;
    if (ClassifyCall(base.clean.calls, index) == Step::kConsoleWrite) {
      e.display.erase(OutputBytesBefore(base.clean.calls, index), 1);
    }
    return e;
  }
  e.exitCode = *number;
  e.display = base.clean.output.substr(0, OutputBytesBefore(base.clean.calls, index));
  if (base.clean.handling[index]) e.reports.push_back(*number);
  return e;
}

}  // namespace

SweepReport SweepSingleFaults(const SweepFixture& fixture, RunDrive* drive) {
  SweepReport report;
  const Baseline base = MakeBaseline(fixture, drive);
  CheckClean(base, report);
  const std::vector<pc::DosCall>& calls = base.clean.calls;
  for (size_t index = 0; index < calls.size(); ++index) {
    const Step step = ClassifyCall(calls, index);
    for (const Answer& answer : AnswersFor(step, calls[index])) {
      const std::optional<int> number = ExpectedError(step, answer.fault, fixture.dosMajor);
      const Outcome run = RunWhole(SpecWith(base, {{TriggerFor(calls, index), answer.fault}}));
      ++report.runs;
      report.faults += run.faultsFired;
      Record(report, Describe(base, calls, index, answer.label),
             Check(base, calls, index, run, SingleExpectation(base, index, number)));
    }
  }
  return report;
}

SweepReport SweepDoubleFaults(const SweepFixture& fixture, RunDrive* drive) {
  SweepReport report;
  const Baseline base = MakeBaseline(fixture, drive);
  CheckClean(base, report);
  const std::vector<pc::DosCall>& calls = base.clean.calls;
  for (size_t first = 0; first < calls.size(); ++first) {
    const bool firstReported = base.clean.handling[first];
    const Step step = ClassifyCall(calls, first);
    for (const Answer& answer : AnswersFor(step, calls[first])) {
      const std::optional<int> firstNumber = ExpectedError(step, answer.fault, fixture.dosMajor);
      if (!firstNumber) continue;  // nothing to handle
      const PlannedFault firstFault{TriggerFor(calls, first), answer.fault};
      const Outcome trapped = RunWhole(SpecWith(base, {firstFault}));
      ++report.runs;
      const std::string what = Describe(base, calls, first, answer.label);
      // After a trapped failure the second fault goes into the handler's
      // closing; after a reported one, into the closing that follows the
      // report (function 06h writes it), not into the clean-up of the
      // failing step itself.
      size_t from = first + 1;
      if (firstReported) {
        for (size_t i = first; i < trapped.calls.size(); ++i) {
          if (trapped.calls[i].function == 0x06) from = i + 1;
        }
      }
      for (size_t second = from; second < trapped.calls.size(); ++second) {
        if (!trapped.handling[second]) continue;
        const Step secondStep = ClassifyCall(trapped.calls, second);
        for (const Answer& secondAnswer : AnswersFor(secondStep, trapped.calls[second])) {
          const std::optional<int> secondNumber =
              ExpectedError(secondStep, secondAnswer.fault, fixture.dosMajor);
          const Outcome run = RunWhole(SpecWith(
              base, {firstFault, {TriggerFor(trapped.calls, second), secondAnswer.fault}}));
          ++report.runs;
          report.faults += run.faultsFired;
          Expectation e;
          e.faults = 2;
          e.lastFault = second;
          e.exitCode = secondNumber ? *secondNumber : *firstNumber;
          if (firstReported) e.reports.push_back(*firstNumber);
          if (secondNumber) e.reports.push_back(*secondNumber);
          e.display = base.clean.output.substr(0, OutputBytesBefore(calls, first));
          Record(report,
                 what + ", then " + Describe(base, trapped.calls, second, secondAnswer.label),
                 Check(base, trapped.calls, second, run, e));
        }
      }
    }
  }
  return report;
}

}  // namespace vorla_test::system
