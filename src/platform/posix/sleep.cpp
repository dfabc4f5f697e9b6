/*
 * Suspends the calling thread for at least the given number of milliseconds.
 */
#include "platform/api.h"

#include <chrono>
#include <thread>

namespace platform {

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace platform
