#include "platform/pc/launcher/options.h"

#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "platform/pc/drives/drive_mapping.h"

namespace pc {
namespace {

enum OptionId {
  kDrive = 256,
  kDosVersion,
  kMemory,
  kFree,
  kWriteProtect,
  kMachine,
  kVideoMode,
  kRows,
  kScreenDump,
  kQuiet,
  kWait,
};

const option kOptions[] = {
    {"drive", required_argument, nullptr, kDrive},
    {"dos-version", required_argument, nullptr, kDosVersion},
    {"memory", required_argument, nullptr, kMemory},
    {"free", required_argument, nullptr, kFree},
    {"write-protect", no_argument, nullptr, kWriteProtect},
    {"machine", required_argument, nullptr, kMachine},
    {"video-mode", required_argument, nullptr, kVideoMode},
    {"rows", required_argument, nullptr, kRows},
    {"screen-dump", required_argument, nullptr, kScreenDump},
    {"quiet", no_argument, nullptr, kQuiet},
    {"wait", optional_argument, nullptr, kWait},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

template <typename T>
bool ParseNumber(const std::string& text, T& value, int base = 10) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, base);
  return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// --memory: a number of KB, or of bytes followed by B in whole paragraphs
// (DOS gives memory in paragraphs of 16 bytes), from 4 KB to 640 KB.
bool ParseMemory(const std::string& text, uint32_t& paragraphs) {
  uint32_t amount = 0;
  if (!text.empty() && text.back() == 'B') {
    if (!ParseNumber(text.substr(0, text.size() - 1), amount) || amount % 16 != 0) return false;
    paragraphs = amount / 16;
  } else {
    if (!ParseNumber(text, amount) || amount > 640) return false;
    paragraphs = amount * 64;
  }
  return paragraphs >= 4 * 64 && paragraphs <= 640 * 64;
}

// "X.YY" as function 30h reports it: major X, minor YY in hundredths.
bool ParseDosVersion(const std::string& text, MachineConfig& config) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos || text.size() - dot - 1 != 2) return false;
  unsigned major = 0;
  unsigned minor = 0;
  if (!ParseNumber(text.substr(0, dot), major) || !ParseNumber(text.substr(dot + 1), minor)) {
    return false;
  }
  if (major > 255) return false;
  config.dosMajor = static_cast<uint8_t>(major);
  config.dosMinor = static_cast<uint8_t>(minor);
  return true;
}

bool ParseDrive(const std::string& text, MachineConfig& config, std::string& error) {
  if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    error = "--drive takes L=DIR or L=FILE, for example C=./disk";
    return false;
  }
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  drives::ProbedDrive probed = drives::ProbeDrive(letter, text.substr(2));
  if (!probed.mapping) {
    error = "--drive " + text + ": " + probed.refusal;
    return false;
  }
  const DriveMapping& mapping = *probed.mapping;
  std::error_code ec;
  for (const DriveMapping& drive : config.drives) {
    if (drive.letter == letter) {
      error = std::string("--drive: drive ") + letter + ": is given twice";
      return false;
    }
    // Each image drive keeps its own copy of its volume's sectors, so one
    // volume under two letters would have two copies, each writing over
    // what the other wrote. Two named partitions of one image are two
    // volumes.
    const bool otherPartition =
        mapping.partition != 0 && drive.partition != 0 && mapping.partition != drive.partition;
    if (mapping.Image() && drive.Image() && !otherPartition &&
        std::filesystem::equivalent(drive.hostPath, mapping.hostPath, ec)) {
      error = "--drive " + text + ": that volume is drive " + drive.letter + ": already";
      return false;
    }
  }
  config.drives.push_back(std::move(*probed.mapping));
  return true;
}

// Why the screen dump could not be written to path at the end of the run,
// or empty; "-" is standard output.
std::string ScreenDumpRefusal(const std::string& path) {
  if (path == "-") return std::string();
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = path;
  if (fs::is_directory(file, ec)) return "is a directory";
  if (fs::exists(file, ec)) {
    return ::access(file.c_str(), W_OK) == 0 ? std::string() : "cannot be written (no permission)";
  }
  const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::exists(directory, ec)) return "the directory " + directory.string() + " does not exist";
  if (!fs::is_directory(directory, ec)) return directory.string() + " is not a directory";
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return "the directory " + directory.string() + " cannot be written (no permission)";
  }
  return std::string();
}

bool ParseAdapter(const std::string& text, MachineConfig& config) {
  static const std::pair<const char*, Adapter> kNames[] = {
      {"mda", Adapter::kMda}, {"hercules", Adapter::kMda}, {"cga", Adapter::kCga},
      {"ega", Adapter::kEga}, {"vga", Adapter::kVga},      {"mcga", Adapter::kMcga},
  };
  for (const auto& [name, adapter] : kNames) {
    if (text == name) {
      config.adapter = adapter;
      return true;
    }
  }
  return false;
}

// The long option whose getopt_long value is id, or nullptr.
const option* LongOption(int id) {
  for (const option& entry : kOptions) {
    if (entry.name != nullptr && entry.val == id) return &entry;
  }
  return nullptr;
}

// The name of the option whose getopt_long value is id, as "--name".
std::string OptionName(int id) {
  const option* entry = LongOption(id);
  return entry != nullptr ? std::string("--") + entry->name : "an option";
}

// Why getopt_long refused an option, given its optopt: the value of a long
// option that was given a value it does not take, the letter of an unknown
// short option, or 0 for an unknown or ambiguous long option, which is then
// the argument just passed. -h and -V are never refused, so 'h' and 'V' are
// --help and --version given a value.
std::string RefusedOption(int id, const char* argument) {
  if (id != 0 && LongOption(id) != nullptr) return "option " + OptionName(id) + " takes no value";
  if (id != 0) return std::string("unknown option -") + static_cast<char>(id);
  std::string text = argument;
  text = text.substr(0, text.find('='));
  std::string matches;
  int count = 0;
  for (const option& entry : kOptions) {
    if (entry.name == nullptr) continue;
    const std::string name = std::string("--") + entry.name;
    if (name.rfind(text, 0) == 0) {
      matches += (count++ == 0 ? "" : ", ") + name;
    }
  }
  if (count > 1) return "ambiguous option " + text + " (" + matches + ")";
  return "unknown option " + text;
}

}  // namespace

std::string HelpText() {
  return "Usage: vorla [OPTION]...\n"
         "Drop repeated lines from \\ZUL\\SYSTEM\\HROUTE.SYS on an emulated PC.\n"
         "\n"
         "The program itself takes no command line; these options set up the PC.\n"
         "  --drive L=DIR        map DOS drive L: onto host directory DIR (repeatable;\n"
         "                       the first is the current drive; default C=.)\n"
         "  --drive L=FILE[@N]   map drive L: onto the FAT volume in disk image FILE\n"
         "                       (a floppy or superfloppy image, or partition N, 1 to 4,\n"
         "                       of a hard-disk image; default: its first FAT partition)\n"
         "  --dos-version X.YY   DOS version reported by function 30h (default 5.00)\n"
         "  --memory KB          conventional memory free for the program (default 640);\n"
         "                       NB for N bytes, a multiple of 16\n"
         "  --free BYTES         free space of the current drive, a directory (default:\n"
         "                       the host's; an image has its volume's)\n"
         "  --write-protect      make the current drive write-protected (default: off;\n"
         "                       an image whose host file is read-only always is)\n"
         "  --machine TYPE       display adapter: mda, hercules, cga, ega, vga, mcga\n"
         "                       (default vga)\n"
         "  --video-mode HEX     BIOS video mode at start (default 3, or 7 on mda)\n"
         "  --rows N             text rows at start: 25, 43 or 50 (default 25)\n"
         "  --screen-dump FILE   at the end, write the screen's text to FILE, or to\n"
         "                       standard output for - (default: none)\n"
         "  --quiet              no line on standard error when the program ends with\n"
         "                       an error or is stopped, and no notices (default: one\n"
         "                       line with the error number, its meaning, the host\n"
         "                       cause and what was left of the files)\n"
         "  --wait               wait for a drive that another run is using (default:\n"
         "                       end at once with status 125)\n"
         "  --wait=SECONDS       the same for at most SECONDS, then end with status 125\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "Exit status:\n"
         "  0      the route file was replaced; under --dos-version 1.x the program\n"
         "         ends at once, as on DOS 1, and leaves it untouched\n"
         "  1-254  a failure stopped the program: the status is its error number\n"
         "  255    an internal error\n"
         "  125    the options were wrong, a drive is in use by another run, or a\n"
         "         disk image cannot be used as a drive\n"
         "  129, 130, 143\n"
         "         stopped by SIGHUP, SIGINT (Ctrl-C) or SIGTERM; a replacement of the\n"
         "         route file once begun completes first\n"
         "\n"
         "The manual page vorla(1) describes the screen, the line rules and every\n"
         "error number.\n"
         "\n"
         "Report bugs to: <https://github.com/vorla-dos/vorla/issues>\n";
}

std::string VersionText(const std::string& version) {
  return "vorla " + version +
         "\n"
         "Copyright (C) 2026 The VORLA developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

LaunchRequest ParseOptions(int argc, char** argv) {
  LaunchRequest request;
  MachineConfig& config = request.config;
  auto fail = [&](std::string message) {
    request.action = LaunchAction::kUsageError;
    request.error = std::move(message);
    return request;
  };
  optind = 0;  // start afresh, so that tests can parse more than once
  opterr = 0;
  for (;;) {
    // The leading ':' makes a missing value answer ':' rather than '?'; -h
    // and -V are --help and --version.
    const int id = getopt_long(argc, argv, ":hV", kOptions, nullptr);
    if (id == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    switch (id) {
      case kDrive:
        if (std::string error; !ParseDrive(value, config, error)) return fail(error);
        break;
      case kDosVersion:
        if (!ParseDosVersion(value, config)) {
          return fail("--dos-version takes X.YY, for example 3.30");
        }
        break;
      case kMemory:
        if (!ParseMemory(value, config.memoryParagraphs)) {
          return fail(
              "--memory takes a number of KB from 4 to 640, or of bytes from 4096B to 655360B "
              "in whole paragraphs of 16");
        }
        break;
      case kFree: {
        uint64_t bytes = 0;
        if (!ParseNumber(value, bytes)) return fail("--free takes a number of bytes");
        config.freeBytes = bytes;
        break;
      }
      case kWriteProtect:
        config.writeProtect = true;
        break;
      case kMachine:
        if (!ParseAdapter(value, config)) {
          return fail("--machine takes mda, hercules, cga, ega, vga or mcga");
        }
        break;
      case kVideoMode: {
        unsigned mode = 0;
        if (!ParseNumber(value, mode, 16) || mode > 0xFF) {
          return fail("--video-mode takes a hexadecimal BIOS mode, for example 3");
        }
        config.videoMode = static_cast<uint8_t>(mode);
        break;
      }
      case kRows: {
        unsigned rows = 0;
        if (!ParseNumber(value, rows) || (rows != 25 && rows != 43 && rows != 50)) {
          return fail("--rows takes 25, 43 or 50");
        }
        config.rows = static_cast<uint8_t>(rows);
        break;
      }
      case kQuiet:
        request.quiet = true;
        break;
      case kScreenDump:
        if (value.empty()) return fail("--screen-dump takes a file name");
        if (std::string why = ScreenDumpRefusal(value); !why.empty()) {
          return fail("--screen-dump " + value + ": " + why);
        }
        config.screenDumpPath = value;
        break;
      case kWait:
        request.waitForDrives = true;
        if (optarg != nullptr) {
          uint32_t seconds = 0;
          if (!ParseNumber(value, seconds)) {
            return fail("--wait takes a number of seconds, as --wait=SECONDS");
          }
          request.waitSeconds = seconds;
        }
        break;
      case 'h':
        request.action = LaunchAction::kHelp;
        return request;
      case 'V':
        request.action = LaunchAction::kVersion;
        return request;
      case ':':
        return fail("option " + OptionName(optopt) + " needs a value");
      default:
        return fail(RefusedOption(optopt, argv[optind - 1]));
    }
  }
  if (optind < argc) return fail(std::string("unexpected argument ") + argv[optind]);
  // An image drive's free space is what its volume has free.
  if (config.freeBytes && !config.drives.empty() && config.drives.front().Image()) {
    return fail("--free sets a directory drive's free space; drive " +
                std::string(1, config.drives.front().letter) +
                ": is an image, whose free space is its volume's");
  }
  if (config.drives.empty()) {
    std::error_code ec;
    config.drives.push_back(DriveMapping{'C', std::filesystem::current_path(ec)});
  }
  return request;
}

}  // namespace pc
