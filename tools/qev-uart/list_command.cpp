/*
 * Has the library print its ports and turns its status into an exit status.
 */
#include "commands.h"

namespace host {

int RunList() {
    std::int32_t status = 1;
    QEV_UART_List(&status);
    return status == 0 ? 0 : 1;
}

}  // namespace host
