// The pure parts of zet-cli's outputs and checks: the status image as JSON and
// text, a dialog's table as text, the administrator's code.
#include "cli/Console.h"
#include "cli/ExitCodes.h"
#include "cli/Rights.h"
#include "cli/StatusReport.h"
#include "cli/TableText.h"
#include "config/AccessCode.h"
#include "core/Utf8.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// Cell 1 has a link and cell 2 has none, while the other thirty have only their numbers. The
// reports can thus be checked for a live platform, a silent one and empty cells. Masses are in
// grams and temperature in tenths of a degree: 20125 is reported as 20.125 and -35 as -3.5.
configuration_t sampleImage()
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i].cellNumber = static_cast<uint8_t> (i + 1);
    auto& linked = image.platforms[0];
    linked.canId = 0x101;
    linked.currentMass = 20125;
    linked.controlMass = 20000;
    linked.allowedDeviation = 100;
    linked.currentDeviation = 125;
    linked.temperature = -35;
    linked.state = linkPresent | onDuty | massDeviation | zeroCalibration;
    auto& unlinked = image.platforms[1];
    unlinked.canId = 0x102;
    unlinked.currentMass = 777; // what an image may still carry: not reported without a link
    unlinked.controlMass = 5000;
    // The deviation flag is set although the link is missing, so the reports must hide it just as
    // they hide the stale mass.
    unlinked.state = spanCalibration | massDeviation;
    setClock (image, TerminalClock { 9, 5, 13, 1, 4, 1, 2027 });
    const char version[] = "ZET 2.1";
    // sizeof counts the closing zero, so eight bytes are copied for the seven characters of "ZET
    // 2.1".
    std::copy (version, version + sizeof (version), image.terminalVersion);
    image.journalRecordCount = 42;
    image.journalInterval = 600;
    image.journalMassThreshold = 250;
    return image;
}
} // namespace

TEST (StatusReport, TheJsonHoldsTheImageInKilogramsAndNullWithoutALink)
{
    const auto json = cli::statusJson (sampleImage());
    EXPECT_EQ (json["version"], "ZET 2.1");
    EXPECT_EQ (json["clock"], "2027-01-04T13:05:09");
    EXPECT_EQ (json["journalRecordCount"], 42);
    EXPECT_EQ (json["journalInterval"], 600);
    EXPECT_DOUBLE_EQ (json["journalMassThreshold"].get<double>(), 0.25);
    ASSERT_EQ (json["platforms"].size(), 32u);
    // Comparing the dumped text fixes the order of the keys and the form of the numbers as well as
    // the values.
    EXPECT_EQ (json["platforms"][0].dump(),
               R"({"cell":1,"canId":257,"currentMass":20.125,"controlMass":20.0,"allowedDeviation":0.1,"currentDeviation":0.125,)"
               R"("temperature":-3.5,"link":true,"onDuty":true,"massDeviation":true,"zeroCalibrated":true,"spanCalibrated":false})");
    // Without a link the measured values are null: mass, deviation, temperature and the deviation
    // flag. The settings and calibration flags are still reported, because they do not depend on a
    // live reading.
    EXPECT_EQ (json["platforms"][1].dump(),
               R"({"cell":2,"canId":258,"currentMass":null,"controlMass":5.0,"allowedDeviation":0.0,"currentDeviation":null,)"
               R"("temperature":null,"link":false,"onDuty":false,"massDeviation":null,"zeroCalibrated":false,"spanCalibrated":true})");
    EXPECT_EQ (json["platforms"][31]["cell"], 32);
}

TEST (StatusReport, TheTextListsTheCellsInUse)
{
    const auto text = cli::statusText (sampleImage());
    EXPECT_NE (text.find ("Terminal: ZET 2.1\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("Clock: 04.01.2027 13:05:09\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("Journal: 42 records, interval 600 s, threshold 0,250 kg\n"), std::string::npos) << text;
    // The leading line break ties the row to the start of a line. The "!" after the deviation
    // comes from the massDeviation flag, and decimals use a comma here, unlike in the JSON.
    EXPECT_NE (text.find ("\n1      0x00000101  20,125     20,000       0,100        0,125 !        -3,5   yes    yes    zero\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("\n2      0x00000102  —          5,000        0,000        —              —      no     no     span\n"), std::string::npos) << text;
    // 32 cells less the two with a CAN ID.
    EXPECT_NE (text.find ("Empty cells: 30\n"), std::string::npos) << text;
}

// A column is as wide as its longest cell plus two spaces, counted in characters: Cyrillic letters
// take two bytes in UTF-8, so counting bytes would break the alignment. The last column gets no
// padding.
TEST (TableText, ADialogsTableBecomesAlignedColumns)
{
    TableView view;
    using zet::utf8;
    view.title = utf8 ("Запись");
    view.lines.add (utf8 ("Без изменений: 31"));
    view.columns = juce::StringArray { utf8 ("ВП"), utf8 ("Поле"), utf8 ("Было") };
    view.rows.push_back (juce::StringArray { "02", utf8 ("контрольная масса"), utf8 ("20,000 кг") });
    view.rows.push_back (juce::StringArray { "17", "CAN ID", utf8 ("0x00000000 (пусто)") });
    EXPECT_EQ (cli::tableViewText (view), "Запись\nБез изменений: 31\n"
                                          "ВП  Поле               Было\n"
                                          "02  контрольная масса  20,000 кг\n"
                                          "17  CAN ID             0x00000000 (пусто)\n");
    // With no rows the column heads disappear too, and the empty-list text takes the place of the
    // table.
    view.rows.clear();
    view.emptyListText = utf8 ("Нет изменений");
    EXPECT_EQ (cli::tableViewText (view), "Запись\nБез изменений: 31\nНет изменений\n");
}

TEST (Rights, OnlyTheRightCodeGivesAdministratorRights)
{
    const zet::test::ScratchFolder folder ("zet-cli-rights");
    // The first location is never written, so the code in the user's file is the one that decides.
    const adminaccess::AccessCodeLocations where { folder.file ("no-system-code"), folder.file ("access-code") };
    std::string error;
    ASSERT_TRUE (adminaccess::writeAccessCodeHash (where.userFile, adminaccess::hashAccessCode ("2468"), false, error)) << error;
    // The two code files end their lines differently; the "\r\n" must not count as part of the
    // code, or the right one would be refused.
    std::ofstream (folder.file ("right")) << "2468\r\n";
    std::ofstream (folder.file ("wrong")) << "1357\n";
    // The first three cases take the code from a file with no terminal present; the rest pass no
    // file and depend on what is typed. A typed nullopt stands for a prompt that gave no code.
    const struct
    {
        cli::Arguments arguments;
        bool terminal;
        std::optional<std::string> typed;
        int status;
    } cases[] = {
        { { {}, { { "--code-file", folder.file ("right") } }, {} }, false, std::nullopt, cli::exitcode::done },
        { { {}, { { "--code-file", folder.file ("wrong") } }, {} }, false, std::nullopt, cli::exitcode::badArguments },
        { { {}, { { "--code-file", folder.file ("missing") } }, {} }, false, std::nullopt, cli::exitcode::badArguments },
        { {}, true, std::string ("2468"), cli::exitcode::done },
        { {}, true, std::string ("2460"), cli::exitcode::badArguments },
        { {}, true, std::nullopt, cli::exitcode::badArguments },
        { {}, false, std::string ("2468"), cli::exitcode::badArguments }, // no terminal: nobody is asked
    };
    for (const auto& c : cases)
    {
        cli::Console console;
        // A temporary file in place of standard error lets the position after the check show
        // whether anything was written.
        console.err = std::tmpfile();
        console.inputIsTerminal = c.terminal;
        int asked = 0;
        console.askQuietly = [&] (const std::string&) {
            ++asked;
            return c.typed;
        };
        EXPECT_EQ (cli::checkAdministrator (c.arguments, console, where), c.status);
        // Exactly one question when there is a terminal: a wrong code is refused at once, not
        // asked for again.
        EXPECT_EQ (asked, c.terminal ? 1 : 0);
        // This holds both ways: a refusal must write something, and success must write nothing.
        EXPECT_EQ (std::ftell (console.err) > 0, c.status != cli::exitcode::done) << "a refusal says why";
        std::fclose (console.err);
    }
}
