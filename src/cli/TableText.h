#pragma once

#include "models/TableChanges.h"

#include <string>

namespace cli
{
// A table the configurator shows in a dialog (the change list before a write), as
// console text: the title, the lines above the list, then the list in aligned columns.
std::string tableViewText (const TableView& view);
} // namespace cli
