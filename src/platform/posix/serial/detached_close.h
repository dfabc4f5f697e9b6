// The last close of a tty whose driver still holds output it cannot drop (cdc_acm's write
// transfers in flight to a device that stopped reading have no way back) waits for it, up to
// the driver's closing wait: 30 s, which only a privileged user may change (TIOCSSERIAL's
// closing_wait). CloseHandle must not wait for it, as it does not on Windows.
#pragma once

namespace posix {

// Closes fd without waiting out the driver: the last close is made by a process of its own
// (a copy of this one that holds nothing else), whose wait is cut short by a signal, as a
// signal cuts any tty's closing wait short; the driver then shuts the port down and drops
// what it held, as Windows drops unsent output at CloseHandle. Returns once that close is
// done, or after 5 s where a driver's close does not end so. Where no such process can be
// made, closes fd here, waiting.
void CloseDetached(int fd);

}  // namespace posix
