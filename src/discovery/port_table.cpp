#include "discovery/port_table.h"

namespace discovery {
namespace {
// Static storage, so its destruction is registered when the library is loaded and runs
// when it is unloaded; a later load starts from an empty table.
PortTable table;
}  // namespace

PortTable& ProcessPortTable() { return table; }

}  // namespace discovery
