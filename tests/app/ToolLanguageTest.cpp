// The console tools in the user's language: Russian under a Russian locale (the
// catalogue built from po/ru.po beside the programs), English under any other.
// The Russian locale is compiled into a scratch folder (localedef, LOCPATH), so
// the test needs no locale of the machine.
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using zet::test::ScratchFolder;

namespace
{
// What one shell command left behind; the language test compares two of these for each case.
struct Run
{
    // Stays -1 when the shell can't be started. Otherwise it is the raw wait status from pclose,
    // not the exit code: on Linux, exit 2 reads as 512.
    int status = -1;
    std::string output; // standard output and error
};

Run run (const std::string& command)
{
    Run result;
    // The redirection is appended to the command text, so in a bare list such as "a && b" it
    // covers only b. Commands wrapped in sh -c "…" are covered whole.
    if (FILE* pipe = ::popen ((command + " 2>&1").c_str(), "r"))
    {
        char buffer[4096];
        // Reads until the command closes its output, so pclose isn't called while the command
        // still has text to write.
        for (std::size_t got; (got = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            result.output.append (buffer, got);
        result.status = ::pclose (pipe);
    }
    return result;
}
} // namespace

TEST (ToolLanguage, RussianUnderARussianLocaleEnglishOtherwise)
{
    const ScratchFolder folder ("zet-tool-language");
    const auto locales = folder.file ("locales");
    // The folder name must equal the LANG value used below, since glibc looks the locale up by
    // that name under LOCPATH.
    const auto made = run ("mkdir -p '" + locales + "' && localedef -i ru_RU -f UTF-8 '" + locales + "/ru_RU.UTF-8'");
    ASSERT_EQ (made.status, 0) << made.output;

    const std::string tools = ZET_BINARY_DIR "/";
    const auto code = folder.file ("code");
    const struct
    {
        // Goes between double quotes in sh -c "…", so it may hold single quotes but no double
        // ones.
        std::string command;
        // Must be text that the translation changes, because it is also required to be absent from
        // the Russian output.
        const char* english;
        const char* russian;
    } cases[] = {
        { tools + "zet-ports --help", "Lists the COM numbers the configurator offers", "Показывает COM-номера, которые предлагает конфигуратор" },
        { tools + "zet-ports --nothing", "usage: zet-ports [--forget N]", "использование: zet-ports [--forget N]" },
        { tools + "zet-ports --forget x", "usage: zet-ports", "использование: zet-ports" },
        { tools + "zet-access-code --help", "Reads a 4-digit access code from standard input", "Читает код доступа из 4 цифр со стандартного ввода" },
        { "printf '12\\n' | " + tools + "zet-access-code --file '" + code + "'",
          "zet-access-code: the access code must be exactly 4 decimal digits; nothing was changed",
          "zet-access-code: код доступа должен состоять ровно из 4 цифр; ничего не изменено" },
        { tools + "zet-access-code --what", "zet-access-code: unknown argument '--what' (the code is read from standard input)",
          "zet-access-code: неизвестный аргумент '--what' (код читается со стандартного ввода)" },
        { tools + "zet-terminal-sim --help", "zet-terminal-sim: a simulated ZET weighing terminal", "zet-terminal-sim: имитация весового терминала ЗЕТ" },
        { tools + "zet-terminal-sim --port", "(see --help)", "(см. --help)" },
        { tools + "zet-cli --help", "The ZET configurator without a window", "Конфигуратор ЗЕТ без окна" },
        { tools + "zet-cli status COMX", "zet-cli: COMX is no port name: write COM1 to COM255", "zet-cli: COMX — не имя порта: укажите от COM1 до COM255" },
        { tools + "zet-cli table write --help", "only show the changes; nothing is sent", "только показать изменения; ничего не отправляется" },
        // Numbers on the command line keep their point whatever the language.
        { tools + "zet-terminal-sim --rate 0.5 --lose-answers 0.1 --help", "zet-terminal-sim: a simulated ZET weighing terminal",
          "zet-terminal-sim: имитация весового терминала ЗЕТ" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        // env stands before sh so that both sides of a pipeline get the language; a prefix on the
        // command itself would reach printf only.
        const auto english = run ("env -u LANGUAGE -u LANG LC_ALL=C sh -c \"" + c.command + "\"");
        EXPECT_NE (english.output.find (c.english), std::string::npos) << english.output;
        // LC_ALL is removed because it would outrank LANG, and LANGUAGE because gettext prefers it
        // to the locale.
        const auto russian = run ("env -u LANGUAGE -u LC_ALL LOCPATH='" + locales + "' LANG=ru_RU.UTF-8 sh -c \"" + c.command + "\"");
        EXPECT_NE (russian.output.find (c.russian), std::string::npos) << russian.output;
        // Catches a message left in English beside a translated one.
        EXPECT_EQ (russian.output.find (c.english), std::string::npos) << russian.output;
        // Only sameness is checked, so the cases that end with an error pass too.
        EXPECT_EQ (english.status, russian.status) << "the language changes no outcome";
    }
}
