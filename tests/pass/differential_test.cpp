// The program against an independent model of the line rules and the pass,
// over thousands of generated route files: what hand-picked cases miss.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/route_model.h"
#include "support/test_machine.h"

namespace {

using vorla_test::TempDir;

constexpr char kRoute[] = "zul/system/hroute.sys";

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

TEST(Differential, ProgramAgreesWithTheModelOnGeneratedRouteFiles) {
  std::mt19937 random(20261222);
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string route = GenerateRoute(random);
    const vorla_test::ModelResult expected = vorla_test::ModelPass(route);
    TempDir dir;
    dir.Write(kRoute, route);
    pc::Machine machine(vorla_test::TestConfig(dir));
    const auto result = vorla_test::RunProgram(machine);
    ASSERT_EQ(result.exitCode, 0) << "file " << i;
    ASSERT_EQ(dir.Read(kRoute), expected.newFile) << "file " << i;
    ASSERT_EQ(result.output, vorla_test::ModelRedirectedOutput(expected.dropped)) << "file " << i;
  }
}

}  // namespace
