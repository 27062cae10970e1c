// The launcher's options as a user meets them: the help, the version, and
// one line on standard error with exit status 125 for every usage error.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/machine_rig.h"
#include "support/process.h"
#include "support/route_paths.h"

namespace {

using vorla_test::kRouteFile;
using vorla_test::ProcessResult;
using vorla_test::RunProcess;

constexpr int kUsageError = 125;

ProcessResult RunVorla(const std::vector<std::string>& args) {
  return RunProcess(VORLA_BINARY, args);
}

TEST(CommandLine, HelpNamesEveryOptionAndExitsZero) {
  const ProcessResult result = RunVorla({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("Usage: vorla [OPTION]...\n", 0), 0u) << result.out;
  for (const char* option : {"--drive L=DIR", "--dos-version X.YY", "--memory KB", "--free BYTES",
                             "--write-protect", "--machine TYPE", "--video-mode HEX", "--rows N",
                             "--screen-dump FILE", "--wait", "-h, --help", "-V, --version"}) {
    EXPECT_NE(result.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
  for (const char* status : {"  0 ", "  1-254 ", "  255 ", "  125 "}) {
    EXPECT_NE(result.out.find(status), std::string::npos)
        << "the help tells exit status " << status;
  }
  const std::string bugs = "\nReport bugs to: <https://github.com/vorla-dos/vorla/issues>\n";
  ASSERT_GE(result.out.size(), bugs.size());
  EXPECT_EQ(result.out.substr(result.out.size() - bugs.size()), bugs) << "the last line";
}

TEST(CommandLine, VersionGivesCopyrightAndLicence) {
  const ProcessResult result = RunVorla({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, std::string("vorla ") + VORLA_VERSION +
                            "\n"
                            "Copyright (C) 2026 The VORLA developers\n"
                            "License MIT: <https://opensource.org/licenses/MIT>\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(result.err, "");
}

// The short options and abbreviations give exactly what the long option does,
// whatever comes after them.
TEST(CommandLine, ShortAndAbbreviatedHelpAndVersion) {
  const std::string help = RunVorla({"--help"}).out;
  const std::string version = RunVorla({"--version"}).out;
  const std::vector<std::pair<std::vector<std::string>, const std::string*>> cases = {
      {{"-h"}, &help},     {{"--he"}, &help},      {{"-h", "--bogus"}, &help},
      {{"-V"}, &version},  {{"--vers"}, &version}, {{"-V", "extra"}, &version},
      {{"-Vh"}, &version}, {{"-hV"}, &help},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args.front());
    const ProcessResult result = RunVorla(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, *expected);
    EXPECT_EQ(result.err, "");
  }
}

TEST(CommandLine, HelpThatCannotBeWrittenIsAFailure) {
  const ProcessResult result =
      RunProcess("/bin/sh", {"-c", std::string("'") + VORLA_BINARY + "' --help >/dev/full"});
  EXPECT_EQ(result.exitCode, kUsageError);
  EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
}

struct UsageCase {
  std::vector<std::string> args;
  std::string says;  // part of the one line on standard error
};

TEST(CommandLine, UsageErrorsGiveOneLineAndStatus125) {
  const std::vector<UsageCase> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--d"}, "ambiguous option --d (--drive, --dos-version)"},
      {{"--drive"}, "option --drive needs a value"},
      {{"--rows"}, "option --rows needs a value"},
      {{"--help=yes"}, "option --help takes no value"},
      {{"--version=1"}, "option --version takes no value"},
      {{"-H"}, "unknown option -H"},
      {{"--write-protect=1"}, "option --write-protect takes no value"},
      {{"--memory", "2"}, "--memory takes a number of KB from 4 to 640"},
      {{"--memory", "641"}, "--memory"},
      {{"--memory", "64k"}, "--memory"},
      {{"--memory", "20488B"}, "in whole paragraphs of 16"},
      {{"--memory", "4080B"}, "from 4096B to 655360B"},
      {{"--rows", "30"}, "--rows takes 25, 43 or 50"},
      {{"--machine", "foo"}, "--machine takes mda, hercules, cga, ega, vga or mcga"},
      {{"--dos-version", "5"}, "--dos-version takes X.YY"},
      {{"--dos-version", "5.0"}, "--dos-version takes X.YY"},
      {{"--dos-version", "256.00"}, "--dos-version takes X.YY"},
      {{"--drive", "C=/nonexistent"}, "/nonexistent is not a directory"},
      {{"--drive", "C"}, "--drive takes L=DIR"},
      {{"--drive", "1=/tmp"}, "--drive takes L=DIR"},
      {{"--drive", "C=/tmp", "--drive", "c=/tmp"}, "drive C: is given twice"},
      {{"--video-mode", "zz"}, "--video-mode takes a hexadecimal BIOS mode"},
      {{"--free", "-1"}, "--free takes a number of bytes"},
      {{"--screen-dump="}, "--screen-dump takes a file name"},
      {{"route.sys"}, "unexpected argument route.sys"},
  };
  for (const UsageCase& usage : cases) {
    std::string shown;
    for (const std::string& arg : usage.args) shown += " " + arg;
    SCOPED_TRACE("vorla" + shown);
    const ProcessResult result = RunVorla(usage.args);
    EXPECT_EQ(result.exitCode, kUsageError);
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.err.rfind("vorla: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(usage.says), std::string::npos) << result.err;
  }
}

// DOS versions the program does not run under end at once, leaving the route
// file as it was.
TEST(CommandLine, DosVersionsTooOldEndTheRunAtOnce) {
  const struct {
    const char* version = "";
    int exitCode = 0;
    std::string out;
    std::string err;
  } cases[] = {
      // Below 2: the program ends quietly.
      {"1.10", 0, "", ""},
      // 2.00 to 2.09: an internal error, and the launcher's line saying why.
      {"2.05", 255, "\r\nInternal error\r\n",
       "vorla: stopped with an internal error: DOS 2.05 is not supported (DOS 2.10 or later "
       "is)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("--dos-version ") + c.version);
    vorla_test::TempDir drive;
    drive.Write(kRouteFile, "a\r\na\r\n");
    const ProcessResult result =
        RunVorla({"--drive", "C=" + drive.Path().string(), "--dos-version", c.version});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(drive.Read(kRouteFile), "a\r\na\r\n");
  }
}

}  // namespace
