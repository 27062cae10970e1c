// The fatal report: what a failure that cannot be trapped writes.
#pragma once

namespace vorla {

// Writes the fatal report for the current error number through function
// 06h: CR LF, the message, the failure's place where it has one, CR LF.
void WriteFatalReport();

// Writes bytes through function 06h, the way the fatal report goes out.
void WriteDirect(const char* text);

}  // namespace vorla
