// Any format and arguments through the formatter behind wexception. The bounded formatter
// writes nothing outside the buffer it is given (the buffer is exactly its bound, so the
// address sanitizer sees any overrun) and nothing past the text that fits; a wexception's
// message is the formatted text exactly when that fits in 511 characters, otherwise the
// bare format.
#include "check.h"

#include "QEV_SDK_Uart.h"
#include "messages/format.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using qev_uart::FormatArg;
using Text = std::basic_string<WCHAR>;

constexpr std::size_t kMessageLimit = 511;
constexpr std::size_t kMaxArgs = 4;
constexpr WCHAR kUntouched = 0xA5A5;

// Bytes stand for units one to one, so that '%' and the conversion letters come up often;
// 0xFE takes the next two bytes as one unit of any value (surrogates and zero included).
Text Units(const std::string& bytes) {
    Text units;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xFE && i + 2 < bytes.size()) {
            units.push_back(static_cast<WCHAR>(static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                               static_cast<unsigned char>(bytes[i + 2])));
            i += 2;
        } else {
            units.push_back(static_cast<WCHAR>(b));
        }
    }
    return units;
}

// A C string ends at its first zero unit.
Text UpToZero(const Text& units) { return units.substr(0, units.find(WCHAR{0})); }

void AppendAscii(const char* text, Text& out) {
    for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<WCHAR>(*p));
}

// The documented conversions, written out apart from the library's code: %s a wide string,
// %x lowercase hexadecimal, %lu unsigned and %d signed decimal of 32 bits, %% a percent
// sign; anything else, a missing argument or one of the wrong kind fails. `text` holds what
// was formatted up to the end or the failure.
struct Formatted {
    bool ok;
    Text text;
};

Formatted Reference(const Text& format, const std::vector<FormatArg>& args) {
    Formatted out{false, {}};
    std::size_t next = 0;
    const auto take = [&](FormatArg::Kind kind) -> const FormatArg* {
        if (next == args.size() || args[next].kind != kind) return nullptr;
        return &args[next++];
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.text.push_back(format[i]);
            continue;
        }
        if (++i == format.size()) return out;
        const WCHAR c = format[i];
        char number[16];
        if (c == '%') {
            out.text.push_back(c);
            continue;
        }
        if (c == 's') {
            const FormatArg* a = take(FormatArg::Kind::Text);
            if (a == nullptr) return out;
            out.text += a->text;
            continue;
        }
        const bool unsignedDecimal = c == 'l' && i + 1 < format.size() && format[i + 1] == 'u';
        if (c != 'x' && c != 'd' && !unsignedDecimal) return out;
        const FormatArg* a = take(FormatArg::Kind::Number);
        if (a == nullptr) return out;
        if (c == 'x') std::snprintf(number, sizeof number, "%x", a->number);
        if (c == 'd') std::snprintf(number, sizeof number, "%d", static_cast<std::int32_t>(a->number));
        if (unsignedDecimal) {
            std::snprintf(number, sizeof number, "%u", a->number);
            ++i;
        }
        AppendAscii(number, out.text);
    }
    out.ok = true;
    return out;
}

// wexception and the bounded formatter take their arguments as a list fixed at compile time.
wexception Raise(const WCHAR* format, const std::vector<FormatArg>& a) {
    switch (a.size()) {
        case 0: return wexception(format);
        case 1: return wexception(format, a[0]);
        case 2: return wexception(format, a[0], a[1]);
        case 3: return wexception(format, a[0], a[1], a[2]);
        default: return wexception(format, a[0], a[1], a[2], a[3]);
    }
}

int Bounded(WCHAR* buffer, std::size_t limit, const WCHAR* format, const std::vector<FormatArg>& a) {
    switch (a.size()) {
        case 0: return messages::FormatBounded(buffer, limit, format, {});
        case 1: return messages::FormatBounded(buffer, limit, format, {a[0]});
        case 2: return messages::FormatBounded(buffer, limit, format, {a[0], a[1]});
        case 3: return messages::FormatBounded(buffer, limit, format, {a[0], a[1], a[2]});
        default: return messages::FormatBounded(buffer, limit, format, {a[0], a[1], a[2], a[3]});
    }
}

void CheckMessage(const Text& format, const std::vector<FormatArg>& args, const Formatted& expected) {
    const Text message = expected.ok && expected.text.size() <= kMessageLimit ? expected.text : format;
    const wexception raised = Raise(format.c_str(), args);
    QEV_FUZZ_CHECK(Text(raised.what()) == message);
    const wexception copy(raised);
    QEV_FUZZ_CHECK(Text(copy.what()) == message);
    QEV_FUZZ_CHECK(copy.what() != raised.what());
}

void CheckBounded(const Text& format, const std::vector<FormatArg>& args, const Formatted& expected,
                  std::size_t limit) {
    const std::unique_ptr<WCHAR[]> buffer(new WCHAR[limit]);
    std::fill_n(buffer.get(), limit, kUntouched);
    const int result = Bounded(buffer.get(), limit, format.c_str(), args);
    const bool fits = expected.ok && expected.text.size() <= limit;
    QEV_FUZZ_CHECK(result == (fits ? static_cast<int>(expected.text.size()) : -1));
    const std::size_t written = std::min(expected.text.size(), limit);
    QEV_FUZZ_CHECK(std::equal(buffer.get(), buffer.get() + written, expected.text.begin()));
    QEV_FUZZ_CHECK(std::all_of(buffer.get() + written, buffer.get() + limit, [](WCHAR u) { return u == kUntouched; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, kMaxArgs);
    const auto limit = input.ConsumeIntegralInRange<std::size_t>(0, 2 * kMessageLimit);
    std::vector<Text> texts;
    texts.reserve(kMaxArgs);  // the arguments point into these
    std::vector<FormatArg> args;
    for (std::size_t i = 0; i < count; ++i) {
        if (input.ConsumeBool()) {
            args.emplace_back(input.ConsumeIntegral<std::uint32_t>());
        } else {
            // A repeat count lets short inputs make the long texts that cross the limit.
            const auto repeat = input.ConsumeIntegralInRange<std::size_t>(1, 8);
            const Text piece = UpToZero(Units(input.ConsumeRandomLengthString(600)));
            Text text;
            for (std::size_t r = 0; r < repeat; ++r) text += piece;
            texts.push_back(std::move(text));
            args.emplace_back(texts.back().c_str());
        }
    }
    const Text format = UpToZero(Units(input.ConsumeRemainingBytesAsString()));

    const Formatted expected = Reference(format, args);
    CheckMessage(format, args, expected);
    CheckBounded(format, args, expected, limit);
    CheckBounded(format, args, expected, kMessageLimit);
    return 0;
}
