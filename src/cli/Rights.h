#pragma once

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "config/AccessCode.h"

namespace cli
{
// The administrator's rights for a command that changes the terminal: the access
// code, asked on the terminal without showing it, or read from the file of
// --code-file (read as the stored code is: config/AccessCode), checked against the
// code the configurator checks. exitcode::done when it is right; else
// exitcode::badArguments after one line saying why (no code to be had, a wrong code).
int checkAdministrator (const Arguments& arguments, const Console& console,
                        const adminaccess::AccessCodeLocations& where = adminaccess::defaultAccessCodeLocations());
} // namespace cli
