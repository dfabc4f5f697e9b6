/*
 * Turns a format and its arguments into finished text, then hands that text to a single platform
 * console call, so a format that fails prints nothing instead of half a line. Report blocks
 * collect in the caller's string and go out together through PrintReportChecked.
 */
#include "messages/console.h"

#include "messages/format.h"
#include "platform/api.h"

namespace messages {

void PrintWide(const WCHAR* format, std::initializer_list<FormatArg> args) {
    WString text;
    if (FormatText(format, args, text)) platform::ConsoleWriteWide(text);
}

void PrintWideChecked(const WCHAR* format, std::initializer_list<FormatArg> args) {
    WString text;
    if (FormatText(format, args, text)) platform::ConsoleWriteWideChecked(text);
}

bool AppendWide(WString& report, WString& block, const WCHAR* format, std::initializer_list<FormatArg> args) {
    if (!FormatText(format, args, block)) return false;
    report += block;
    return true;
}

void PrintReportChecked(const WString& report) {
    // An empty report, as when no port was listed, makes no console call.
    if (!report.empty()) platform::ConsoleWriteWideChecked(report);
}

void PrintNarrow(const char* format, std::initializer_list<FormatArg> args) {
    std::string text;
    if (FormatText(format, args, text)) platform::ConsoleWriteNarrow(text);
}

void StreamLine(std::initializer_list<FormatArg> pieces) {
    WString line;
    for (const FormatArg& piece : pieces) {
        if (piece.kind == FormatArg::Kind::Text) {
            line.append(piece.text);
        } else {
            // Numbers are held as unsigned 32-bit values, so a piece given as -1 prints as
            // 4294967295.
            WString number;
            FormatText(QEV_W("%lu"), {piece.number}, number);
            line += number;
        }
    }
    platform::ConsoleWriteStreamLine(line);
}

}  // namespace messages
