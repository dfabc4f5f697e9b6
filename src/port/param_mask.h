// Merging the caller's marked line settings into the device's current control block.
#pragma once

#include "QEV_SDK_Uart.h"

namespace port {

// Every member that no set bit of params.ParamMask selects keeps the device's value;
// selected members are taken from params.Dcb unchanged, without validation.
DCB ApplyParamMask(const DCB& current, const QEV_UART_PARAMS& params);

// "ParamMask.BaudSet %d :: Dcb.BaudRate : %d": the record's baud rate, applied or not.
void PrintMaskEcho(const QEV_UART_PARAMS& params);

}  // namespace port
