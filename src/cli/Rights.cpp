/*
 * Obtains an access code from one of two sources, then compares it with the stored hash. Each
 * failure returns through console.fail with the same status, so a caller needs to go on only when
 * it gets exitcode::done.
 */
#include "cli/Rights.h"

#include "ToolTexts.h"
#include "cli/ExitCodes.h"

using zet::tools::tr;

namespace cli
{
int checkAdministrator (const Arguments& arguments, const Console& console, const adminaccess::AccessCodeLocations& where)
{
    std::optional<std::string> code;
    // The option wins over the terminal, and a file that cannot be read ends the check instead of
    // falling back to the question.
    if (const auto file = arguments.value ("--code-file"))
    {
        code = adminaccess::readAccessCodeFile (*file);
        if (! code)
            return console.fail (exitcode::badArguments, withText (tr ("the access code file %s cannot be read"), *file));
    }
    else if (console.inputIsTerminal && console.askQuietly)
    {
        code = console.askQuietly (tr ("Access code (not shown): "));
        if (! code)
            return console.fail (exitcode::badArguments, tr ("no access code given: nothing was sent"));
    }
    else
        return console.fail (exitcode::badArguments, tr ("administrator rights needed: give --code-file FILE (there is no terminal to ask)"));
    // Every branch that left the code empty has returned by now, so dereferencing it is valid.
    if (! adminaccess::accessCodeMatches (*code, adminaccess::readAccessCodeHash (where)))
        return console.fail (exitcode::badArguments, tr ("wrong access code: nothing was sent"));
    return exitcode::done;
}
} // namespace cli
