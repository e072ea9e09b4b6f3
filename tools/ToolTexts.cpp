#include "ToolTexts.h"

#ifdef _WIN32

namespace zet::tools
{
void startTexts() {}

const char* tr (const char* english)
{
    return english;
}
} // namespace zet::tools

#else

#include <clocale>
#include <filesystem>
#include <libintl.h>
#include <system_error>

namespace zet::tools
{
namespace
{
constexpr const char* domain = "zet-configurator";
}

void startTexts()
{
    // Only what gettext needs: the messages and the character set. LC_NUMERIC stays
    // "C", so that "--rate 0.5" parses under a locale with a decimal comma too.
    std::setlocale (LC_MESSAGES, "");
    std::setlocale (LC_CTYPE, "");
    // The catalogue beside the program (the build folder), else the one of the
    // installation, <prefix>/share/locale for <prefix>/bin.
    std::error_code error;
    const auto program = std::filesystem::read_symlink ("/proc/self/exe", error);
    if (! error)
    {
        const auto beside = program.parent_path() / "locale";
        const auto installed = program.parent_path().parent_path() / "share" / "locale";
        bindtextdomain (domain, (std::filesystem::is_directory (beside, error) ? beside : installed).c_str());
    }
    bind_textdomain_codeset (domain, "UTF-8");
}

const char* tr (const char* english)
{
    return dgettext (domain, english);
}
} // namespace zet::tools

#endif
