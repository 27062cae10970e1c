// Stand-ins until the console lands.
#include "console/console.h"

namespace vorla {
void StartConsole() {}
void RestoreConsole() {}
void ClearScreen() {}
void SetCursor(int16_t, int16_t) {}
void PrintText(const uint8_t*, uint16_t) {}
void PrintInteger(int16_t) {}
void PrintCount(uint32_t) {}
bool OutputRedirected() {
  return true;
}
}  // namespace vorla
