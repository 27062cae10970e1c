// MakeFullPath on arbitrary paths. A full path is never longer than 129
// characters, always starts at the root of its drive and never climbs above
// it, holds every name in the 8.3 form with letters in upper case, is the
// same when made twice, and is its own full path.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "support/machine_rig.h"
#include "textfile/full_path.h"

namespace {

bool IsSeparator(uint8_t b) {
  return b == '\\' || b == '/';
}

bool IsForbidden(uint8_t b) {
  return b < 0x20 || std::strchr("\"+,:;<=>[]|", b) != nullptr;
}

uint8_t Upper(uint8_t b) {
  return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 'a' + 'A') : b;
}

bool Same(const vorla::FullPath& a, const vorla::FullPath& b) {
  return a.error == b.error && a.length == b.length && a.lastComponent == b.lastComponent &&
         a.wildcard == b.wildcard && std::memcmp(a.text, b.text, a.length) == 0;
}

// One component of a full path: not "." or "..", a name of 1 to 8 bytes and
// an extension of at most 3 after a single dot.
void CheckComponent(const std::string& component) {
  if (component.empty()) return;  // two separators in a row stay as written
  FUZZ_CHECK(component != "." && component != "..", "dot component left: %s", component.c_str());
  const size_t dot = component.find('.');
  const std::string name = component.substr(0, dot);
  FUZZ_CHECK(!name.empty() && name.size() <= 8, "name not 8.3: %s", component.c_str());
  if (dot != std::string::npos) {
    const std::string extension = component.substr(dot + 1);
    FUZZ_CHECK(extension.find('.') == std::string::npos && extension.size() <= 3,
               "extension not 8.3: %s", component.c_str());
  }
  for (const char c : component) {
    const auto b = static_cast<uint8_t>(c);
    FUZZ_CHECK(!IsForbidden(b) && !(b >= 'a' && b <= 'z'), "byte %02X in %s", b, component.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 600) return 0;
  static vorla_test::TempDir* c = new vorla_test::TempDir;
  static vorla_test::TempDir* d = new vorla_test::TempDir;
  pc::MachineConfig config = vorla_test::TestConfig(*c);
  config.drives.push_back(pc::DriveMapping{'D', d->Path()});
  vorla_test::OperationBench bench(config);

  const auto length = static_cast<uint16_t>(size);
  const vorla::FullPath full = vorla::MakeFullPath(data, length);
  FUZZ_CHECK(Same(full, vorla::MakeFullPath(data, length)), "a second answer differs");

  const bool namesDrive = size >= 2 && data[1] == ':';
  const size_t rest = namesDrive ? 2 : 0;
  const bool fromRoot = rest < size && IsSeparator(data[rest]);
  if (full.error != vorla::ErrorNumber::kNone) {
    const uint16_t n = vorla::ToInt(full.error);
    FUZZ_CHECK(n == 64 || n == 68, "error %u", n);
    if (n == 68) {
      const uint8_t drive = namesDrive ? Upper(data[0]) : 'C';
      FUZZ_CHECK(!fromRoot && drive != 'C' && drive != 'D', "68 for a drive that has a directory");
    }
    return 0;
  }

  const std::string text(full.text, full.length);
  FUZZ_CHECK(full.length <= vorla::FullPath::kMaxLength && full.text[full.length] == 0, "length %u",
             full.length);
  FUZZ_CHECK(full.length >= 3 && text[1] == ':' && IsSeparator(static_cast<uint8_t>(text[2])),
             "not from the root: %s", text.c_str());
  FUZZ_CHECK(static_cast<uint8_t>(text[0]) == (namesDrive ? Upper(data[0]) : 'C'), "drive %02X",
             static_cast<uint8_t>(text[0]));
  bool wildcard = false;
  std::string component;
  for (size_t i = 3; i <= text.size(); ++i) {
    const auto b = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{'\\'};
    if (IsSeparator(b)) {
      CheckComponent(component);
      component.clear();
      continue;
    }
    if (b == '*' || b == '?') wildcard = true;
    component += static_cast<char>(b);
  }
  // A wildcard marks the path when it is met, even in a component that ".."
  // takes away again; a wildcard that stays is always marked.
  FUZZ_CHECK(!wildcard || full.wildcard, "wildcard not marked in %s", text.c_str());
  FUZZ_CHECK(full.lastComponent >= 3 && full.lastComponent <= full.length &&
                 IsSeparator(static_cast<uint8_t>(text[full.lastComponent - 1])) &&
                 text.find_first_of("\\/", full.lastComponent) == std::string::npos,
             "last component at %u of %s", full.lastComponent, text.c_str());
  // A full path is its own full path.
  vorla::FullPath again =
      vorla::MakeFullPath(reinterpret_cast<const uint8_t*>(full.text), full.length);
  again.wildcard = again.wildcard || full.wildcard;
  FUZZ_CHECK(Same(full, again), "not its own full path: %s", text.c_str());
  return 0;
}
