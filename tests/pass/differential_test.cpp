// The program against an independent model of the line rules and the pass,
// over thousands of generated route files: what hand-picked cases miss.
//
// A route file on which the two disagree is saved, and the failure names the
// file, the seed and the file's place in the run. The environment replays or
// widens a run:
//   VORLA_DIFFERENTIAL_REPLAY=FILE  the program and the model on that file only
//   VORLA_DIFFERENTIAL_SEED=N       another seed
//   VORLA_DIFFERENTIAL_FILES=N      another number of generated files
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/machine_rig.h"
#include "support/route_model.h"
#include "support/route_paths.h"

namespace {

using vorla_test::kRouteFile;
using vorla_test::TempDir;

constexpr uint32_t kSeed = 20261222;
constexpr int kFiles = 2000;

uint32_t FromEnvironment(const char* name, uint32_t otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? static_cast<uint32_t>(std::stoul(value)) : otherwise;
}

// Route files rich in the bytes the line rules care about, in runs of
// repeated lines, and of sizes around the 512-byte block.
std::string GenerateRoute(std::mt19937& random) {
  static const char kAlphabet[] = {'a', 'b', ' ', '\r', '\n', '\0', '\r', '\n', 'a', 'a'};
  std::string bytes;
  const size_t target = std::uniform_int_distribution<size_t>(0, 1600)(random);
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<int> lineLength(0, 6);
  std::uniform_int_distribution<int> repeats(0, 3);
  while (bytes.size() < target) {
    std::string line;
    for (int n = lineLength(random); n > 0; --n) line += kAlphabet[pick(random)];
    const std::string terminator = random() % 4 == 0 ? "\r" : "\r\n";
    for (int r = repeats(random); r >= 0; --r) bytes += line + terminator;
    if (random() % 50 == 0) bytes += std::string(static_cast<size_t>(random() % 300), 'x');
  }
  if (random() % 20 == 0) bytes.insert(bytes.size() / 2, 1, '\x1a');
  return bytes;
}

// Where actual first differs from expected, with a few bytes of each from
// there.
std::string Difference(const std::string& actual, const std::string& expected) {
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return "lengths " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at) + ": " +
         ::testing::PrintToString(actual.substr(at, 16)) + " where the model has " +
         ::testing::PrintToString(expected.substr(at, 16));
}

// The program's run on route against the model's.
::testing::AssertionResult AgreesWithTheModel(const std::string& route) {
  const vorla_test::ModelResult expected = vorla_test::ModelPass(route);
  TempDir dir;
  dir.Write(kRouteFile, route);
  vorla_test::RunResult result;
  {
    pc::Machine machine(vorla_test::TestConfig(dir));
    result = vorla_test::RunProgram(machine);
  }
  if (result.exitCode != 0) {
    return ::testing::AssertionFailure() << "exit code " << result.exitCode << ", expected 0";
  }
  const std::string replaced = dir.Read(kRouteFile);
  if (replaced != expected.newFile) {
    return ::testing::AssertionFailure() << "route file " << Difference(replaced, expected.newFile);
  }
  const std::string output = vorla_test::ModelRedirectedOutput(expected.dropped);
  if (result.output != output) {
    return ::testing::AssertionFailure() << "standard output " << Difference(result.output, output);
  }
  return ::testing::AssertionSuccess();
}

// Saves route where it outlives the test, and answers the file's path.
std::string Save(const std::string& route, uint32_t seed, int index) {
  std::string path = ::testing::TempDir() + "vorla-differential-" + std::to_string(seed) + "-" +
                     std::to_string(index) + ".sys";
  std::ofstream(path, std::ios::binary) << route;
  return path;
}

TEST(Differential, ProgramAgreesWithTheModelOnGeneratedRouteFiles) {
  if (const char* replay = std::getenv("VORLA_DIFFERENTIAL_REPLAY")) {
    std::ifstream in(replay, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << replay;
    const std::string route{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(AgreesWithTheModel(route)) << "on " << replay;
    return;
  }
  const uint32_t seed = FromEnvironment("VORLA_DIFFERENTIAL_SEED", kSeed);
  const int files = static_cast<int>(FromEnvironment("VORLA_DIFFERENTIAL_FILES", kFiles));
  std::mt19937 random(seed);
  for (int i = 0; i < files; ++i) {
    const std::string route = GenerateRoute(random);
    const ::testing::AssertionResult agrees = AgreesWithTheModel(route);
    if (!agrees) {
      const std::string saved = Save(route, seed, i);
      FAIL() << agrees.message() << "\non generated file " << i << " of seed " << seed
             << ", saved as " << saved << "; replay it with VORLA_DIFFERENTIAL_REPLAY=" << saved;
    }
  }
}

}  // namespace
