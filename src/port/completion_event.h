// The completion event of one read or write request.
#pragma once

#include "platform/types.h"

namespace port {

class CompletionEvent {
public:
    // Manual reset, not signalled. Raises wexception when the event cannot be created.
    CompletionEvent();
    ~CompletionEvent() { Close(); }
    CompletionEvent(const CompletionEvent&) = delete;
    CompletionEvent& operator=(const CompletionEvent&) = delete;

    HANDLE Get() const { return event_; }

    // Closes the event now; the failure paths close it before they read the error code.
    void Close();

private:
    HANDLE event_;
};

}  // namespace port
