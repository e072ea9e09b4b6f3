#pragma once

// The session a page test hands to its page and window: a new one for every call,
// set up as the application sets up its own (the desktop's prompts, the
// administrator flag, the chosen COM number). The previous call's session goes
// with its port, so nothing of an earlier test carries over.
#include "app/Dialogs.h"
#include "link/Setting.h"

#include <cstdint>
#include <memory>

namespace zet::test
{
inline Settings& freshSession (bool admin = false, uint16_t comPort = 0)
{
    static std::unique_ptr<Settings> current;
    current.reset(); // the previous session's port closes before a new one may open it
    current = std::make_unique<Settings>();
    current->prompts = &desktopPrompts();
    current->isAdmin = admin;
    current->comPortNumber = comPort;
    return *current;
}
} // namespace zet::test
