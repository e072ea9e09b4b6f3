#pragma once

// The texts of the faults the platform layer only classifies, as the status bar
// and the history's errors tell them: why a file could not be created, written
// or appended to (zet::FileFault with the system's code). One place for every
// user of these texts: the history's store, the journal export and the saves of
// the pages.

#include "platform/NewFile.h"
#include "platform/SmallFile.h"

#include <string>

namespace zet
{
// The fault in plain Russian ("нет места на диске"); an unnamed fault gives its
// system code.
std::string fileFaultText (FileFault fault, int systemCode);

// Why a new file failed: "нет места на диске", followed by ", файл удалён" when a
// file it had created was removed.
std::string failureText (const NewFile& file);

// Why a small file could not be replaced, with the path: "папка <path> не создаётся: …",
// "не удалось записать файл <path>: …" or "файл <path> не заменяется: …"; empty when it was.
std::string failureText (const FileReplacement& replacement);
} // namespace zet
