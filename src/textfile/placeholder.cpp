// Stand-ins until the Text files subsystem lands.
#include "platform/program.h"
#include "textfile/channels.h"
#include "textfile/closing.h"
#include "textfile/line_reader.h"
#include "textfile/line_writer.h"
#include "textfile/rename_delete.h"

namespace vorla {
void ResetChannelList() {}
void OpenFile(const char*, Channel, Text, int16_t) {}
int16_t AtEndOfFile(Channel) {
  return -1;
}
Text ReadLine(Channel) {
  return Text{};
}
void WriteLine(Channel, Text) {}
void CloseChannel(Channel) {}
void CloseAllChannels() {}
void CloseEveryChannel() {}
void DeleteFiles(Text) {}
void RenameFile(Text, Text) {}
uint8_t OnCriticalError(uint8_t, uint16_t, uint16_t) {
  return 3;
}
}  // namespace vorla
