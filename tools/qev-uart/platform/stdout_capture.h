// Standard output taken into a pipe for the length of one library call, so that the program
// can read what the library prints there (its only report of a failed open step). One
// implementation per platform.
#pragma once

#include <string>
#include <thread>

namespace host {

class StdoutCapture {
public:
    // From now on, what anyone writes to standard output goes into the capture. Throws
    // std::runtime_error when standard output cannot be taken.
    StdoutCapture();
    // Gives standard output back, if Finish() has not.
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Gives standard output back and returns what was written, with "\n" line ends.
    std::string Finish();

private:
    int saved_ = -1;  // where standard output led before
    int read_ = -1;  // the pipe's end that the reader drains
    std::string text_;
    std::thread reader_;  // drains the pipe, so no amount of output can fill it
};

}  // namespace host
