// The four console writers. Every line the library prints goes through one of them to the
// process's standard output; none of them reports or throws on a failed write.
#pragma once

#include "platform/types.h"

#include <initializer_list>

namespace messages {

// Formatted lines carry their own line breaks; the writers add none and do not flush.
void PrintWide(const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args = {});
void PrintWideChecked(const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args = {});
// A run of blocks printed as one piece: each formatted into `block` and added to `report`
// (false, `report` as it was, when the format fails), then the report printed once by
// PrintReportChecked. The caller keeps both strings, so that a block allocates only when it
// is longer than every block before it.
bool AppendWide(WString& report, WString& block, const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args);
void PrintReportChecked(const WString& report);
void PrintNarrow(const char* format, std::initializer_list<qev_uart::FormatArg> args = {});

// Text pieces as they are and numbers in unsigned decimal, then a newline and a flush.
void StreamLine(std::initializer_list<qev_uart::FormatArg> pieces);

}  // namespace messages
