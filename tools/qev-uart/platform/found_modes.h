// The line settings a port's device had when the program found it, put back when the program
// lets go of the port, as serial terminals leave a port. One implementation per platform.
#pragma once

#include <memory>
#include <string>

namespace host {

// On POSIX it holds a descriptor of the program's own from before the library's open to just
// before its close: the settings are read and written back through it, and the line sees no
// open or close besides the library's (an open raises DTR and resets many boards, so they could not be
// put back by opening the device again afterwards). On Windows, where the library's open
// takes the port from every other handle, it holds nothing and puts nothing back.
class FoundModes {
public:
    // Just before the library opens the device at `path`.
    explicit FoundModes(const std::string& path);
    // Lets go of the device, putting nothing back.
    ~FoundModes();
    FoundModes(const FoundModes&) = delete;
    FoundModes& operator=(const FoundModes&) = delete;

    // Just before the library closes the device: puts back what was found.
    void PutBack();

private:
    struct Held;  // the descriptor and the settings found, in the platform's records
    std::unique_ptr<Held> held_;
};

}  // namespace host
