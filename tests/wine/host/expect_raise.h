// Checks that a call into the DLL raises wexception with an exact message, caught by class as
// a host catches it. wexception has no base class, so a handler for std::exception on the way
// must let it pass.
#pragma once

#include "QEV_SDK_Uart.h"
#include "report.h"

#include <exception>
#include <string>

namespace testsupport {

template <class Call>
bool ExpectRaise(Report& report, const std::string& what, const std::wstring& message, Call call) {
    try {
        try {
            call();
        } catch (const std::exception& e) {
            return report.Check(false, what + ": caught as std::exception: " + e.what());
        }
    } catch (const wexception& e) {
        return report.Check(e.what() == message, what + ": raised \"" + Utf8(e.what()) + "\"");
    } catch (...) {
        return report.Check(false, what + ": raised something that is not a wexception");
    }
    return report.Check(false, what + ": raised nothing");
}

}  // namespace testsupport
