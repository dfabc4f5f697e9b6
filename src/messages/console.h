// The four console writers. Every line the library prints goes through one of them to the
// process's standard output; none of them reports or throws on a failed write.
#pragma once

#include "platform/types.h"

#include <initializer_list>

namespace messages {

// Formatted lines carry their own line breaks; the writers add none and do not flush.
void PrintWide(const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args = {});
void PrintWideChecked(const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args = {});
// The same, formatted into `text`: a caller printing a run of lines keeps one string for all
// of them, so that a line allocates only when it is longer than every line before it.
void PrintWideChecked(WString& text, const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args);
void PrintNarrow(const char* format, std::initializer_list<qev_uart::FormatArg> args = {});

// Text pieces as they are and numbers in unsigned decimal, then a newline and a flush.
void StreamLine(std::initializer_list<qev_uart::FormatArg> pieces);

}  // namespace messages
