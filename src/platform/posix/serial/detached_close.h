// The last close of a tty whose driver still holds output it cannot drop (cdc_acm's write
// transfers in flight to a device that stopped reading have no way back) waits for it, up to
// the driver's closing wait: 30 s, which only a privileged user may change. CloseHandle must
// not wait for it, as it does not on Windows.
#pragma once

namespace posix {

// Closes fd without waiting for the driver: the last close is left to a process of its own,
// which holds nothing else of this one's and ends once the driver lets go. The tty stays held
// (its exclusive use and lock end with that close), so no open takes a port that is still
// closing. Where no such process can be made, closes it here, waiting.
void CloseDetached(int fd);

}  // namespace posix
