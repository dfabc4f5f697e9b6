/*
 * Gathers the text a command sends and checks it in two stages. What comes from a file or standard
 * input must be non-empty UTF-8; then the text, typed or read, must fit the system's code page.
 * Reading returns its problem as words, and TextOfCommand prints them and turns them into an exit
 * status.
 */
#include "io/text_source.h"

#include "core/unicode.h"
#include "io/print.h"
#include "platform/encoding.h"
#include "platform/streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace host {

std::string TextProblem(std::string_view text, std::string_view what) {
    if (text.empty()) return std::string(what) + " is empty: there is nothing to send";
    // The optional is tested, not the offset in it: a bad byte at 0 counts as well.
    if (const std::optional<std::size_t> bad = FirstInvalidUtf8(text)) {
        return std::string(what) + " is not UTF-8 text: byte " + std::to_string(*bad) +
               " starts no valid character, and the library sends text only";
    }
    return {};
}

TextSource ReadTextSource(const std::string& name) {
    TextSource source;
    const std::string what = name == "-" ? "standard input" : "'" + name + "'";
    try {
        if (name == "-") {
            source.text = ReadStandardInput();
        } else {
            std::FILE* file = std::fopen(name.c_str(), "rb");
            if (file == nullptr) {
                source.problem = "cannot read " + what + ": " + std::strerror(errno);
                return source;
            }
            char chunk[65536];
            std::size_t got = 0;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) source.text.append(chunk, got);
            // fread gives 0 both at the end and on an error; only ferror tells them apart, and it
            // must be asked before fclose.
            const bool failed = std::ferror(file) != 0;
            std::fclose(file);
            if (failed) {
                // What was read before the failure stays in `text`, so callers look at `problem`
                // first.
                source.problem = "cannot read " + what;
                return source;
            }
        }
    } catch (const std::runtime_error& e) {
        source.problem = e.what();
        return source;
    }
    source.problem = TextProblem(source.text, what);
    // Only a complete read gets here, so the problem is the content's: an empty file ends in
    // status 2, one that cannot be opened returned earlier and ends in 1.
    source.usage = !source.problem.empty();
    return source;
}

TextToSend TextOfCommand(const Command& command) {
    TextToSend result;
    std::string text = command.text;
    if (command.file) {
        const TextSource source = ReadTextSource(*command.file);
        if (!source.problem.empty()) {
            PrintError(source.problem);
            result.status = source.usage ? 2 : 1;
            return result;
        }
        text = source.text;
    }
    if (const std::optional<std::size_t> outside = FirstCharacterOutsideCodePage(text)) {
        PrintError("the text holds a character at byte " + std::to_string(*outside) +
                   " that the system's code page cannot carry, and the library sends text in that code page");
        result.status = 2;
        return result;
    }
    result.text = std::move(text);
    return result;
}

}  // namespace host
