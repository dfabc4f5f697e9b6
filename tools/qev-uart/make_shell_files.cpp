// Writes qev-uart's manual page and its bash and zsh completions into the folder given, for
// the build to install: `qev-uart-shell-files FOLDER`.
#include "core/shell_files.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "qev-uart-shell-files: %s could not be written\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qev-uart-shell-files FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = Write(folder + "/qev-uart.1", host::ManPage(QEV_UART_VERSION)) &&
                         Write(folder + "/qev-uart.bash", host::BashCompletion()) &&
                         Write(folder + "/_qev-uart", host::ZshCompletion());
    return written ? 0 : 1;
}
