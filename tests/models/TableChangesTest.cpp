// What a write of the table would change and the texts of the Control page's
// table dialogs: the change list with its special cases, the comparison of three
// tables, the list of backups, the backup before a write and the status texts.
#include "models/TableChanges.h"

#include "core/Utf8.h"
#include "platform/NewFile.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using zet::utf8;

namespace
{
using Table = std::vector<weightPlatformSettings_t>;

// Cells 1..inUse hold CAN ids 0x101…, control masses of i kg, 0,5 kg allowed, on duty.
Table tableWith (int inUse)
{
    // Masses and deviations are in grams, so 100 here is the 0,1 kg of an empty cell. `inUse` must
    // not exceed platformCount, as the second loop indexes the table unchecked.
    Table table;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        table.push_back (defaultPlatformRecord (i));
        // Set for every cell, so that the tests do not depend on the deviation a default record
        // comes with.
        table[i].allowedDeviation = 100;
    }
    for (int i = 0; i < inUse; ++i)
    {
        auto& r = table[static_cast<std::size_t> (i)];
        r.canId = static_cast<uint32_t> (0x101 + i);
        r.controlMass = 1000 * (i + 1);
        r.allowedDeviation = 500;
        r.state = onDuty | linkPresent; // the link is the terminal's report, never a change
    }
    return table;
}

// Each row becomes one string, so a test can state a whole row in one literal and a failure prints
// it readably.
std::vector<std::string> rowsOf (const TableView& view)
{
    std::vector<std::string> rows;
    for (const auto& row : view.rows)
        rows.push_back (row.joinIntoString (" | ").toStdString());
    return rows;
}
} // namespace

// Four platforms of the page are altered, but only three count as changed. Indexes start at 0 and
// the platform numbers in the texts at 01, so page[2] is shown as 03.
TEST (TableChanges, FieldByFieldOldToNewAndTheUnchangedPlatforms)
{
    const auto terminal = tableWith (12);
    auto page = terminal;
    page[2].controlMass = 30500;
    page[4].canId = 0x555;
    page[4].state = linkPresent; // off duty
    page[6].state = onDuty;      // no link: the same as far as a write goes
    // Platform 12 is emptied: its CAN id, mass, deviation and duty all differ from the terminal's,
    // which gives the last four rows below.
    page[11] = defaultPlatformRecord (11);
    page[11].allowedDeviation = 100;

    const auto changes = compareTables (terminal.data(), page.data());
    EXPECT_TRUE (changes.terminalKnown);
    // 32 less platforms 3, 5 and 12; platform 7 differs in its link bit alone and stays among the
    // unchanged.
    EXPECT_EQ (changes.unchangedPlatforms, 29);
    // Twelve less the emptied one. Platform 5 is off duty but still has a CAN id, so it is in use.
    EXPECT_EQ (changes.platformsInUse, 11);
    EXPECT_FALSE (changes.emptiesEverything);

    const auto view = changesView (changes);
    EXPECT_EQ (view.title, utf8 ("Запись таблицы в ТМ"));
    EXPECT_EQ (view.warningLines, 0);
    EXPECT_EQ (view.lines[0], utf8 ("Без изменений площадок: 29 из 32."));
    EXPECT_EQ (view.confirmText, utf8 ("Записать 32 площадки"));
    EXPECT_FALSE (view.confirmNeedsRow);
    // One row for each changed field, in the order of the platforms: one for 03, two for 05 and
    // four for 12.
    const std::vector<std::string> expected {
        "03 | контрольная масса | 3,000 кг | 30,500 кг",
        "05 | CAN ID | 0x00000105 | 0x00000555",
        "05 | дежурный режим | да | нет",
        "12 | CAN ID | 0x0000010C | 0x00000000 (пусто)",
        "12 | контрольная масса | 12,000 кг | 0,000 кг",
        "12 | допустимое отклонение | 0,500 кг | 0,100 кг",
        "12 | дежурный режим | да | нет",
    };
    EXPECT_EQ (rowsOf (view), expected);

    const auto same = compareTables (terminal.data(), terminal.data());
    EXPECT_TRUE (same.changes.empty());
    EXPECT_EQ (same.unchangedPlatforms, 32);
    EXPECT_EQ (changesView (same).emptyListText, utf8 ("Изменений нет: таблица ТМ уже такая."));
}

// The wipe warning depends on what would be lost, so an empty page is compared with a full table,
// with an empty one and with none at all.
TEST (TableChanges, EveryPlatformEmptiedAndATerminalNotYetHeardFromAreSaidInTheirOwnWords)
{
    const auto empty = tableWith (0);
    // The terminal's own empty cells hold 0 kg allowed, the erased ones 0,1 kg: still empty both.
    auto full = tableWith (12);
    // Cells 13 to 32 now differ from the page's by 0 against 100 g. Compared field by field they
    // would show up as 20 changes, and the 20 unchanged platforms expected below would be none.
    for (std::size_t i = 12; i < platformCount; ++i)
        full[i].allowedDeviation = 0;
    const auto emptied = [] (const TableChanges& c) { return changesView (c).lines[0]; };
    const auto allGone = utf8 ("Все площадки будут стёрты: после записи в ТМ не останется ни одной площадки.");

    // "Стереть настройки" then "Записать в ТМ".
    const auto wipe = compareTables (full.data(), empty.data());
    EXPECT_TRUE (wipe.emptiesEverything);
    EXPECT_EQ (wipe.unchangedPlatforms, 20);
    // Only the twelve platforms in use give rows, four fields each.
    EXPECT_EQ (wipe.changes.size(), 12u * 4u);
    EXPECT_EQ (changesView (wipe).warningLines, 1);
    EXPECT_EQ (emptied (wipe), allGone);

    // Nothing is lost where the terminal holds nothing either.
    const auto nothing = compareTables (empty.data(), empty.data());
    EXPECT_FALSE (nothing.emptiesEverything);
    EXPECT_EQ (changesView (nothing).warningLines, 0);

    // No image yet: the values to be sent, against an unknown table.
    const auto unknown = compareTables (nullptr, tableWith (2).data());
    // A null terminal table means that no image has come; it must not be taken for an empty table,
    // which would be a known one.
    EXPECT_FALSE (unknown.terminalKnown);
    EXPECT_FALSE (unknown.emptiesEverything);
    const auto view = changesView (unknown);
    // There are two lines but one warning: the second line only says how many platforms will be
    // written.
    EXPECT_EQ (view.warningLines, 1);
    EXPECT_EQ (view.lines[0], utf8 ("Таблица ТМ неизвестна: от ТМ ещё не пришло ни одного образа. Сравнить не с чем, резервная копия не будет сделана."));
    EXPECT_EQ (view.lines[1], utf8 ("Будут записаны площадок: 2, остальные ячейки будут пустыми."));
    // Two platforms in use with four fields each; the 30 empty cells get no rows.
    ASSERT_EQ (view.rows.size(), 8u);
    EXPECT_EQ (rowsOf (view)[1], "01 | контрольная масса | неизвестно | 1,000 кг");

    // With the terminal's table unknown, an empty page may still erase platforms, so the wipe is
    // announced here too, ahead of the warning about the unknown table. A table known to be empty
    // gave no warning above.
    const auto unknownWipe = changesView (compareTables (nullptr, empty.data()));
    EXPECT_EQ (unknownWipe.warningLines, 2);
    EXPECT_EQ (unknownWipe.lines[0], allGone);
}

// The second argument is the number of platforms sent: all 32 make a finished write, fewer a
// broken-off one. The last argument is the backup's own text and is put at the end as it is.
TEST (TableChanges, TheStatusBarSaysWhatWasWrittenAndWhereTheBackupIs)
{
    const auto terminal = tableWith (12);
    auto page = terminal;
    page[0].controlMass = 1;
    const auto changes = compareTables (terminal.data(), page.data());
    EXPECT_EQ (tableWrittenText (changes, 32, utf8 ("резервная копия таблицы ТМ: /b/x.wp")),
               utf8 ("В ТМ записаны 32 площадки, изменено площадок: 1; резервная копия таблицы ТМ: /b/x.wp"));
    EXPECT_EQ (tableWrittenText (changes, 5, "x"), utf8 ("Запись в ТМ прервана: отправлено площадок 5 из 32, изменено площадок: 1; x"));
    // Without the terminal's table no changes can be counted, so the text gives the platforms in
    // use instead. Platform 1 with a mass of 1 g is still one of the 12.
    EXPECT_EQ (tableWrittenText (compareTables (nullptr, page.data()), 32, "x"), utf8 ("В ТМ записаны 32 площадки, площадок в работе: 12; x"));
}

// The three outcomes: nothing to back up, which does not stop the write; a backup made; and a
// backup that failed, which does stop it, since the terminal's old table would otherwise be lost
// without a copy.
TEST (TableChanges, TheBackupBeforeAWriteOrWhyTheWriteDoesNotHappen)
{
    const zet::test::ScratchFolder scratch ("zet-table-backup");
    const auto terminal = tableWith (3);

    const auto none = backUpTerminalTable (scratch.file ("b"), "2027-01-04_10-44-19", nullptr, {});
    EXPECT_TRUE (none.mayWrite);
    EXPECT_EQ (none.text, utf8 ("резервная копия не сделана: таблица ТМ неизвестна"));

    const auto made = backUpTerminalTable (scratch.file ("b"), "2027-01-04_10-44-19", terminal.data(), { 1, "pty", "ZET-SIM 1.0" });
    EXPECT_TRUE (made.mayWrite);
    EXPECT_EQ (made.text, utf8 ("резервная копия таблицы ТМ: ") + utf8 (zet::pathInFolder (scratch.file ("b"), "2027-01-04_10-44-19.wp")));

    // A regular file stands where the backup folder should be, so the folder cannot be made. The
    // unnamed stream is closed at the end of this statement, so the file is there before the next
    // call.
    std::ofstream (scratch.file ("blocked")) << "a file, not a folder";
    const auto refused = backUpTerminalTable (scratch.file ("blocked"), "2027-01-04_10-44-19", terminal.data(), {});
    EXPECT_FALSE (refused.mayWrite);
    // Only the start is compared: what follows the colon is the reason for the failure, which the
    // test leaves open.
    EXPECT_TRUE (refused.text.startsWith (utf8 ("Запись в ТМ не выполнена: не удалось сохранить резервную копию таблицы ТМ в ")
                                          + utf8 (scratch.file ("blocked")) + ": "))
        << refused.text;
}

// The three tables are passed in the order page, terminal, file, and the value columns of a row
// follow the same order. A row appears as soon as one of the three differs from the others.
TEST (TableChanges, TheComparisonShowsOnlyWhatDiffersAndTheBackupListWhatItKnows)
{
    const auto page = tableWith (4);
    auto terminal = page;
    terminal[1].controlMass = 7777;
    auto file = page;
    file[3].allowedDeviation = 900;

    const auto view = comparisonView (page.data(), terminal.data(), file.data(), "/f/t.wp");
    // The comparison changes nothing, so it has no confirm button text.
    EXPECT_TRUE (view.confirmText.isEmpty());
    EXPECT_EQ (view.lines, juce::StringArray (utf8 ("Файл: /f/t.wp"), utf8 ("Различаются площадок: 2 из 32.")));
    EXPECT_EQ (rowsOf (view), (std::vector<std::string> { "02 | контрольная масса | 2,000 кг | 7,777 кг | 2,000 кг",
                                                          "04 | допустимое отклонение | 0,500 кг | 0,500 кг | 0,900 кг" }));
    const auto withoutTerminal = comparisonView (page.data(), nullptr, file.data(), "/f/t.wp");
    EXPECT_EQ (withoutTerminal.warningLines, 1);
    // Platform 2 differed only in the terminal's table and drops out with it. An unknown terminal
    // does not count as a difference by itself, or every platform would be listed.
    EXPECT_EQ (rowsOf (withoutTerminal), (std::vector<std::string> { "04 | допустимое отклонение | 0,500 кг | неизвестно | 0,900 кг" }));
    EXPECT_TRUE (comparisonView (page.data(), page.data(), page.data(), "x").rows.empty());

    std::vector<configfile::Backup> backups (2);
    backups[0] = { "/b/2027-01-05_08-00-00.wp", "05.01.2027 08:00:00", configfile::BackupFacts { 3, "USB Serial (COM3)", "ZET 2.1" }, 12 };
    // A backup without facts or a count: the list still shows it, with dashes and a note in the
    // last column in place of the figures.
    backups[1] = { "/b/2027-01-04_10-44-19.wp", "04.01.2027 10:44:19", std::nullopt, std::nullopt };
    const auto list = backupsView (backups, "/b");
    // Loading needs a chosen backup, unlike the write dialog, which confirms the table as a whole.
    EXPECT_TRUE (list.confirmNeedsRow);
    EXPECT_EQ (list.confirmText, utf8 ("Загрузить в таблицу"));
    EXPECT_EQ (rowsOf (list), (std::vector<std::string> { "05.01.2027 08:00:00 | COM3 | USB Serial (COM3) | ZET 2.1 | 12",
                                                          "04.01.2027 10:44:19 | — | — | — | файл не читается" }));
    // Restoring fills only the page's table, so the text has to say that writing to the terminal
    // is a separate step.
    EXPECT_EQ (restoredText (backups[0], true),
               utf8 ("В таблицу загружена резервная копия от 05.01.2027 08:00:00 (/b/2027-01-05_08-00-00.wp); в ТМ её запишет кнопка "
                     "«Записать в ТМ»; обмен с ТМ выключен, чтобы данные ТМ не заменили её"));
}
