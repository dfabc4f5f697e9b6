/*
 * Ties an event handle to an object's lifetime, so leaving a request by return or exception
 * releases it.
 */
#include "port/completion_event.h"

#include "platform/api.h"

namespace port {

CompletionEvent::CompletionEvent() : event_(platform::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (event_ == nullptr) {
        throw wexception(QEV_W("Failed to create event for EventHandle IO. (GetLastError() = 0x%x)"),
                         platform::GetLastError());
    }
}

// Clearing the handle makes the destructor's later call harmless.
void CompletionEvent::Close() {
    if (event_ != nullptr) platform::CloseHandle(event_);
    event_ = nullptr;
}

}  // namespace port
