#include "core/term_keys.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using Kind = KeyEvent::Kind;

// The events in a short form: "send:TEXT", "echo:TEXT" after each send, or the kind's name.
std::vector<std::string> Events(TermKeys& keys, std::string_view typed) {
    std::vector<std::string> out;
    for (const KeyEvent& e : keys.Feed(typed)) {
        switch (e.kind) {
            case Kind::Send:
                out.push_back("send:" + e.text);
                out.push_back("echo:" + e.echo);
                break;
            case Kind::Quit: out.push_back("quit"); break;
            case Kind::Literally: out.push_back("literally"); break;
            case Kind::SendFile: out.push_back("file"); break;
            case Kind::ToggleHex: out.push_back("hex"); break;
            case Kind::ToggleEcho: out.push_back("echo"); break;
            case Kind::ToggleTimestamps: out.push_back("stamps"); break;
            case Kind::ToggleLine: out.push_back(e.line == ModemLine::Dtr ? "toggle:dtr" : "toggle:rts"); break;
            case Kind::PulseLine: out.push_back(e.line == ModemLine::Dtr ? "pulse:dtr" : "pulse:rts"); break;
            case Kind::Settings: out.push_back("settings"); break;
            case Kind::Help: out.push_back("help"); break;
            case Kind::UnknownMenuKey: out.push_back("unknown:" + e.text); break;
        }
    }
    return out;
}

using Strings = std::vector<std::string>;

struct Typing {
    LineEnd lineEnd;
    std::vector<std::string_view> feeds;  // one Feed each
    Strings events;  // of all feeds, in order
};

class TermKeyEvents : public testing::TestWithParam<Typing> {};

TEST_P(TermKeyEvents, TurnsKeysIntoEvents) {
    TermKeys keys(GetParam().lineEnd);
    Strings events;
    for (const std::string_view feed : GetParam().feeds) {
        const Strings more = Events(keys, feed);
        events.insert(events.end(), more.begin(), more.end());
    }
    EXPECT_EQ(events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TermKeyEvents,
    testing::Values(
        // Enter is CR and goes out as --eol says; Ctrl-J is LF and goes out as it is.
        Typing{LineEnd::AsTyped, {"hi\r"}, {"send:hi\r", "echo:hi\n"}},
        Typing{LineEnd::Cr, {"a\nb\r"}, {"send:a\nb\r", "echo:a\nb\n"}},
        Typing{LineEnd::CrLf, {"x\ry\n"}, {"send:x\r\ny\n", "echo:x\ny\n"}},
        Typing{LineEnd::Lf, {"x\r"}, {"send:x\n", "echo:x\n"}},
        // A quit key ends it: what came before goes out, what came after does not.
        Typing{LineEnd::AsTyped,
               {"ab\x1d"
                "cd"},
               {"send:ab", "echo:ab", "quit"}},
        Typing{LineEnd::AsTyped,
               {"ab\x14q"
                "cd"},
               {"send:ab", "echo:ab", "quit"}},
        // Ctrl-C, Ctrl-\, Ctrl-Z, Ctrl-S and Ctrl-Q are the device's keys.
        Typing{LineEnd::AsTyped, {"\x03\x1c\x1a\x13\x11"}, {"send:\x03\x1c\x1a\x13\x11", "echo:\x03\x1c\x1a\x13\x11"}},
        // Ctrl-T v: the next key goes out as it is, the quit key too.
        Typing{LineEnd::AsTyped,
               {"a\x14v", "\x1d", "b"},
               {"send:a", "echo:a", "literally", "send:\x1d", "echo:\x1d", "send:b", "echo:b"}},
        Typing{LineEnd::AsTyped, {"\x14\x16\x1d"}, {"literally", "send:\x1d", "echo:\x1d"}},
        // A literal Enter is not made a line end.
        Typing{LineEnd::CrLf, {"\x14v\r"}, {"literally", "send:\r", "echo:\r"}},
        // Ctrl-T g and p wait for the line's key, in the same read or the next.
        Typing{LineEnd::AsTyped,
               {"\x14gd\x14G", "R\x14pr\x14\x10\x04"},
               {"toggle:dtr", "toggle:rts", "pulse:rts", "pulse:dtr"}},
        Typing{LineEnd::AsTyped, {"\x14gx!"}, {"unknown:x", "send:!", "echo:!"}},
        Typing{LineEnd::AsTyped,
               {"\x14"
                "f"},
               {"file"}},
        Typing{LineEnd::AsTyped,
               {"\x14x\x14"
                "e\x14s\x14\x18\x14t"},
               {"hex", "echo", "settings", "hex", "stamps"}},
        Typing{LineEnd::AsTyped, {"\x14", "h", "\x14?"}, {"help", "help"}},
        Typing{LineEnd::AsTyped, {"\x14\x14"}, {"send:\x14", "echo:\x14"}},
        Typing{LineEnd::AsTyped, {"\x14z"}, {"unknown:z"}},
        // A character whose bytes come in two reads goes out whole.
        Typing{LineEnd::AsTyped, {"\xC3", "\xA9!"}, {"send:\xC3\xA9!", "echo:\xC3\xA9!"}},
        Typing{LineEnd::AsTyped, {"\xE2\x82", "\xAC"}, {"send:\xE2\x82\xAC", "echo:\xE2\x82\xAC"}},
        Typing{LineEnd::AsTyped, {"\xC3\x1d"}, {"send:\xC3", "echo:\xC3", "quit"}}));

}  // namespace
}  // namespace host
