#pragma once

// Which file dialog a test's process gets, whatever the machine has installed.
// The framework asks once a process, by running `which` on PATH, whether a
// desktop's dialog program (zenity, kdialog) is there, and from then on every
// chooser is that program: another process, which a test cannot answer from
// inside. A test that answers the framework's own dialog therefore asks first,
// with a PATH on which neither program is found; a test of the desktop's dialog
// puts a stand-in for the program alone on PATH (ControlDesktopDialogTest.cpp).
#include "support/FileTraps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zet::test
{
// Links the system's `tool` (from /usr/bin, else /bin) into `folder`, for a PATH
// that names that folder alone.
inline void linkSystemTool (const std::filesystem::path& folder, const std::string& tool)
{
    const std::filesystem::path inUsrBin = "/usr/bin/" + tool;
    std::filesystem::create_symlink (std::filesystem::exists (inUsrBin) ? inUsrBin : std::filesystem::path ("/bin/" + tool), folder / tool);
}

// Settles that this process uses the framework's own file dialog. False when the
// process had already been told otherwise (a desktop program was found first).
inline bool useFrameworkFileDialog()
{
    const char* const path = std::getenv ("PATH");
    const std::string previousPath = path != nullptr ? path : "";
    const ScratchFolder lookup ("zet-no-desktop-dialog");
    linkSystemTool (lookup.path, "which"); // so that the answer is "not found", not a failed start
    ::setenv ("PATH", lookup.path.c_str(), 1);
    const bool desktopDialog = juce::FileChooser::isPlatformDialogAvailable();
    ::setenv ("PATH", previousPath.c_str(), 1);
    return ! desktopDialog;
}
} // namespace zet::test
