// The history page on a real message loop, over month files written by the store.
#include "app/LogBar.h"
#include "core/Utf8.h"
#include "history/HistoryStore.h"
#include "link/Setting.h"
#include "pages/History.h"
#include "platform/Calendar.h"
#include "support/MessageLoop.h"
#include "support/ScratchFolder.h"
#include "support/Session.h"
#include "wire/ImageFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using zet::test::ScratchFolder;
using zet::utf8;

namespace
{
// An entry of `command` for `platform` on a day of 2026 (local time in its own text).
history::Entry entryOn (int month, int day, const std::string& command, int platform, const std::string& id)
{
    char time[40];
    // The text is 29 characters long, so it fits the buffer with its terminating zero. entryOn (6,
    // 10, …) gives "2026-06-10T10:00:00.000+03:00".
    std::snprintf (time, sizeof (time), "2026-%02d-%02dT10:00:00.000+03:00", month, day);
    history::Entry entry;
    entry.id = id;
    entry.time = time;
    // The same instant as the text, in UTC milliseconds: 10:00 at +03:00 is 07:00 UTC, hence 7 *
    // 3600 seconds past midnight. The day count is widened to 64 bits first, because the product
    // in milliseconds does not fit in 32.
    entry.timeMs = (static_cast<int64_t> (zet::daysFromCivil (2026, static_cast<unsigned> (month), static_cast<unsigned> (day))) * 86400 + 7 * 3600) * 1000;
    entry.account = "ivanov";
    entry.computer = "LAB-7";
    entry.admin = true;
    entry.comPort = 5;
    entry.command = command;
    // Platform 0 stands for a command that concerns no platform: the list stays empty, so a filter
    // by platform does not find the entry.
    if (platform != 0)
        entry.platforms = { platform };
    entry.sent = { { platform, "controlMass", "20,000 кг", 20000 } };
    return entry;
}

// Writes the outcome of an entry already in the store, tied to it by id. The function returns void
// because ASSERT_TRUE leaves by a plain return; a failure therefore ends this helper and not the
// test that called it.
void complete (history::Store& store, const history::Entry& entry, history::Outcome outcome)
{
    history::Completion completion;
    completion.entryId = entry.id;
    completion.outcome = outcome;
    completion.time = entry.time;
    completion.timeMs = entry.timeMs + 500;
    ASSERT_TRUE (store.append (completion, entry.timeMs)) << store.lastError();
}

// A history of every day of 2026 from March to December: platform 7's control
// mass set each day (confirmed), the journal cleared on the 10th and the 20th (not confirmed).
void fillYear (history::Store& store)
{
    // n counts the settings, so their ids run from m1 to m280. A clearing borrows the number of
    // that day's setting under another letter: 10 April is the 38th setting, and its clearing is
    // c38.
    int n = 0;
    for (int month = 3; month <= 12; ++month)
        for (int day = 1; day <= 28; ++day)
        {
            const auto set = entryOn (month, day, "SetControlMass", 7, "m" + std::to_string (++n));
            ASSERT_TRUE (store.append (set)) << store.lastError();
            complete (store, set, history::Outcome::confirmed);
            // Up to day 28 this holds on the 10th and the 20th only, which makes 28 + 2 = 30
            // entries a month and 300 over the ten months. The row counts in the tests rest on
            // these numbers.
            if (day % 10 == 0)
            {
                const auto clear = entryOn (month, day, "ClearJournal", 0, "c" + std::to_string (n));
                ASSERT_TRUE (store.append (clear));
                complete (store, clear, history::Outcome::notConfirmed);
            }
        }
}

// The bar is one shared instance, so this is the latest message, whoever wrote it. Read it
// straight after the action under test.
juce::String statusText()
{
    return LogBar::getInstance()->message;
}

// Returns the bytes unchanged, so UTF-8 literals can be searched for directly. A file that cannot
// be opened gives an empty string, on which a check that some text is absent passes; pair such a
// check with one for text that must be there.
std::string readFile (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST (HistoryRegistry, IsTheFifthTab)
{
    const auto& types = MainComponentTypeBase::getTabTypeList();
    ASSERT_EQ (types.size(), 5);
    EXPECT_EQ (types[4]->name, utf8 ("5 История"));
    EXPECT_EQ (MainComponentTypeBase::displayNameOf (types[4]->name), utf8 ("История"));
    std::unique_ptr<juce::Component> page (types[4]->createComponent (zet::test::freshSession()));
    EXPECT_NE (dynamic_cast<History*> (page.get()), nullptr);
}

// The newest entries first, a page at a time; the filters of days, platform and
// command; a day typed wrongly is refused with a word on the status bar; the
// chosen entry's details.
TEST (HistoryPage, ShowsTheNewestFirstThroughItsFilters)
{
    const ScratchFolder folder ("zet-history-page");
    history::Store store (folder.path.string());
    fillYear (store);
    auto& session = zet::test::freshSession (true);
    History page (session);
    page.historyFolder = juce::File (folder.path.string());
    // The folder was set after the page was built, so the page has to be told to read it.
    ASSERT_TRUE (page.refresh());

    ASSERT_EQ (page.table->getNumRows(), 200);
    EXPECT_TRUE (page.shown().more);
    EXPECT_EQ (page.shown().records.front().entry.time.substr (0, 10), "2026-12-28");
    // With 30 entries a month, six files give 180 and the seventh brings 210, enough for 200:
    // December back to June.
    EXPECT_EQ (page.shown().filesRead, 7u) << "the newest 200 lie in the newest seven months: the three before are not read";
    EXPECT_TRUE (page.moreButton->isEnabled());
    // triggerClick only posts the click; the handler runs when the pending messages are delivered.
    // Without that step the table would still hold 200 rows.
    page.moreButton->triggerClick();
    zet::test::deliverPending();
    EXPECT_EQ (page.table->getNumRows(), 300) << "280 settings and 20 clearings in all, 200 and 200 more asked for";
    EXPECT_FALSE (page.moreButton->isEnabled());

    page.fromEditor->setText ("01.06.2026");
    page.toEditor->setText (" 30.6.2026 ");
    // The synchronous notification makes the page read again before the next line, with both days
    // just typed. Id 1 means all commands, so the commands themselves start at id 2.
    page.commandBox->setSelectedId (2 + 8, juce::sendNotificationSync); // "Очистка журнала"
    EXPECT_EQ (page.table->getNumRows(), 2) << "June's two clearings";
    EXPECT_EQ (page.shown().filesRead, 1u) << "only June's file is read";
    for (const auto& record : page.shown().records)
    {
        EXPECT_EQ (record.entry.command, "ClearJournal");
        EXPECT_EQ (record.completion->outcome, history::Outcome::notConfirmed);
    }
    page.commandBox->setSelectedId (1, juce::sendNotificationSync);
    // Platform n has the id 1 + n. The command filter is back at all commands, and June's two
    // clearings drop out because they name no platform.
    page.platformBox->setSelectedId (1 + 7, juce::sendNotificationSync);
    EXPECT_EQ (page.table->getNumRows(), 28) << "platform 7's settings of June";

    page.table->selectRow (0);
    zet::test::deliverPending();
    const auto details = page.details->getText();
    EXPECT_TRUE (details.contains (utf8 ("Команда: Контрольная масса"))) << details;
    EXPECT_TRUE (details.contains (utf8 ("Время: 28.06.2026 10:00:00"))) << details;
    EXPECT_TRUE (details.contains (utf8 ("Результат: подтверждено"))) << details;
    EXPECT_TRUE (details.contains (utf8 ("Пользователь: ivanov (администратор)"))) << details;

    // The form is right but June has 30 days, so the date itself must be checked. refresh() then
    // returns false and leaves the rows of the last good filter.
    page.toEditor->setText ("31.06.2026");
    EXPECT_FALSE (page.refresh());
    EXPECT_TRUE (statusText().startsWith (utf8 ("Дата: введите день"))) << statusText();
    EXPECT_EQ (page.table->getNumRows(), 28) << "what was shown stays";
}

// A command sent while the page is shown appears at once, with its outcome.
TEST (HistoryPage, AnEntryWrittenWhileShownAppears)
{
    const ScratchFolder folder ("zet-history-page");
    auto& session = zet::test::freshSession (true, 9); // nothing at COM9: the command is not sent
    // The store must be in the session before the page is built: the empty table and the summary
    // below are expected without a call to refresh().
    session.historyStore = std::make_unique<history::Store> (folder.path.string());
    History page (session);
    EXPECT_EQ (page.table->getNumRows(), 0);
    EXPECT_TRUE (page.summaryLabel->getText().startsWith (utf8 ("Записей нет")));

    uint8_t block[commandBlockSize] {};
    block[4] = 3; // cell 3
    sealCommandBlock (block);
    EXPECT_FALSE (session.sendControl (SetControlMass, block, sizeof (block)));
    // The test neither calls refresh() nor pumps messages after the send, so the page has to take
    // the new entry within sendControl itself.
    ASSERT_EQ (page.table->getNumRows(), 1);
    const auto& record = page.shown().records.front();
    EXPECT_EQ (record.entry.platforms, std::vector<int> { 3 });
    ASSERT_TRUE (record.completion.has_value());
    EXPECT_EQ (record.completion->outcome, history::Outcome::notSent);
}

// The report of the days chosen goes into a new file each time, names itself on
// the status bar, is offered to be opened, and holds the terminal's last image
// and the changes of those days.
TEST (HistoryPage, CommissioningReportIsANewFileOfTheDaysChosen)
{
    // The variable hides the namespace of the same name, yet history::Store below still compiles:
    // variables are skipped when a name before :: is looked up.
    const ScratchFolder history ("zet-history-page"), saves ("zet-history-saves");
    history::Store store (history.path.string());
    fillYear (store);
    auto& session = zet::test::freshSession (true);
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    image.platforms[6].canId = 0x1A2B;
    image.platforms[6].controlMass = 20000;
    std::memcpy (image.terminalVersion, "ZET-TM 2.7", 10);
    uint8_t bytes[configurationImageSize];
    configurationToBytes (image, bytes);
    // Sealed only after the image is turned into bytes, as a later change would spoil the seal.
    // The image is in the session before the page exists, and the report prints the version from
    // it.
    sealPayload (bytes, sizeof (bytes));
    session.putDataToStream (ConfigurationImage, bytes, sizeof (bytes));

    History page (session);
    page.historyFolder = juce::File (history.path.string());
    page.saveFolder = juce::File (saves.path.string());
    std::vector<juce::File> offered;
    // The hook replaces the page's own offer, so no question waits for an answer, and the files
    // are recorded in the order they were saved.
    page.offerToOpen = [&offered] (const juce::File& file) { offered.push_back (file); };
    page.fromEditor->setText ("10.06.2026");
    page.toEditor->setText ("10.06.2026");

    ASSERT_TRUE (page.saveReport());
    ASSERT_TRUE (page.saveReport());
    ASSERT_EQ (offered.size(), 2u);
    EXPECT_NE (offered[0], offered[1]) << "a report never overwrites another";
    EXPECT_EQ (offered[1].getParentDirectory(), juce::File (saves.path.string()));
    EXPECT_EQ (offered[1].getFileExtension(), ".html");
    EXPECT_EQ (statusText(), utf8 ("Протокол наладки сохранён в файл ") + offered[1].getFullPathName());

    const auto html = readFile (offered[0]);
    EXPECT_NE (html.find ("ZET-TM 2.7"), std::string::npos);
    EXPECT_NE (html.find ("10.06.2026"), std::string::npos);
    EXPECT_NE (html.find ("Очистка журнала"), std::string::npos) << "the day's clearing is in it";
    // The store does hold a setting at 10:00 on 11 June. The time is part of the searched text so
    // that a bare date elsewhere in the report would not match.
    EXPECT_EQ (html.find ("11.06.2026 10:00"), std::string::npos) << "the next day's change is not";
}

// A report of a period whose history could not be read whole never says that the
// period had no changes: it names the file it could not read and the damaged line.
TEST (HistoryPage, CommissioningReportNamesWhatItCouldNotRead)
{
    const ScratchFolder history ("zet-history-page"), saves ("zet-history-saves");
    history::Store store (history.path.string());
    fillYear (store);
    const auto june = history.path / "2026-06.jsonl";
    // The appended line breaks off inside a string, yet ends with a newline and so counts as a
    // line of its own. The temporary stream closes at the end of the statement, so the text is
    // written out before the count below.
    std::ofstream (june, std::ios::app) << "{\"v\":1,\"entry\":\"torn\n";
    // A folder named like a further part of June: it is taken for one of the month's files but
    // cannot be read as one.
    std::filesystem::create_directory (history.path / "2026-06.2.jsonl");
    // The torn line is the last, so the number of lines is also its number. Counting spares the
    // test an assumption about how many lines the store writes for an entry.
    std::size_t lines = 0;
    {
        std::ifstream in (june);
        for (std::string line; std::getline (in, line);)
            ++lines;
    }

    auto& session = zet::test::freshSession (true);
    History page (session);
    page.historyFolder = juce::File (history.path.string());
    page.saveFolder = juce::File (saves.path.string());
    std::vector<juce::File> offered;
    page.offerToOpen = [&offered] (const juce::File& file) { offered.push_back (file); };
    page.fromEditor->setText ("29.06.2026"); // a day without changes
    page.toEditor->setText ("29.06.2026");
    ASSERT_TRUE (page.saveReport());
    ASSERT_EQ (offered.size(), 1u);

    const auto html = readFile (offered[0]);
    EXPECT_EQ (html.find ("За период изменений нет."), std::string::npos);
    EXPECT_NE (html.find ("История за период прочитана не полностью"), std::string::npos);
    EXPECT_NE (html.find ("не прочитан файл " + (history.path / "2026-06.2.jsonl").string() + ": это не обычный файл"), std::string::npos);
    EXPECT_NE (html.find ("повреждена строка " + june.string() + ": строка " + std::to_string (lines)), std::string::npos);
}

// "Протокол наладки…" asks for the parties first: what was typed is printed in the
// report's header, kept for its site, and brought back for the next report and
// when the site is chosen again. The calibration columns give the last confirmed
// calibration of all the history, also before the days chosen.
TEST (HistoryPage, ReportPartiesAreAskedKeptPerSiteAndPrinted)
{
    const ScratchFolder history ("zet-history-page"), saves ("zet-history-saves"), settings ("zet-history-settings");
    history::Store store (history.path.string());
    fillYear (store);
    // Appended after December's entries though dated 5 March, and outside the report's single day
    // of 10 June: the report has to look through the whole history to find it.
    const auto calibration = entryOn (3, 5, "CalibrateZero", 7, "z1");
    ASSERT_TRUE (store.append (calibration));
    complete (store, calibration, history::Outcome::confirmed);

    auto& session = zet::test::freshSession (true);
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    image.platforms[6].canId = 0x1A2B;
    image.platforms[6].state = linkPresent;
    uint8_t bytes[configurationImageSize];
    configurationToBytes (image, bytes);
    sealPayload (bytes, sizeof (bytes));
    session.putDataToStream (ConfigurationImage, bytes, sizeof (bytes));

    History page (session);
    page.historyFolder = juce::File (history.path.string());
    page.saveFolder = juce::File (saves.path.string());
    page.siteMemoryFile = juce::File (settings.file ("report-sites.json"));
    std::vector<juce::File> offered;
    page.offerToOpen = [&offered] (const juce::File& file) { offered.push_back (file); };
    page.fromEditor->setText ("10.06.2026");
    page.toEditor->setText ("10.06.2026");

    // Opens the form by its button and waits until it is on the screen. After a timeout the result
    // may be nullptr, so each caller checks it. The pointer is good only until the form closes.
    const auto openForm = [&page] {
        page.reportButton->triggerClick();
        EXPECT_TRUE (zet::test::pumpUntil ([&page] { return page.partiesForm() != nullptr && page.partiesForm()->isShowing(); }));
        return page.partiesForm();
    };
    // The site goes in without a notification: choosing a site brings back its stored parties,
    // which would overwrite the fields just typed.
    const auto fill = [] (ReportPartiesForm& form, const report::Parties& p) {
        form.customerEditor->setText (utf8 (p.customer));
        form.siteBox->setText (utf8 (p.site), juce::dontSendNotification);
        form.installationEditor->setText (utf8 (p.installation));
        form.serialEditor->setText (utf8 (p.terminalSerial));
        form.engineerEditor->setText (utf8 (p.engineer));
    };
    const report::Parties port { "АО «Северный порт»", "Причал 4", "Весы ВВ-1", "ТМ-0147", "Иванов И. И." };
    const report::Parties elevator { "ООО «Элеватор»", "Склад 2", "Весы ВА-3", "ТМ-0211", "Петрова А. С." };

    auto* form = openForm();
    ASSERT_NE (form, nullptr);
    fill (*form, port);
    form->acceptButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return offered.size() == 1 && page.partiesForm() == nullptr; }));
    const auto html = readFile (offered[0]);
    for (const auto& typed : { port.customer, port.site, port.installation, port.terminalSerial, port.engineer })
        EXPECT_NE (html.find (typed), std::string::npos) << typed;
    EXPECT_NE (html.find ("подтверждена 05.03.2026 10:00:00"), std::string::npos) << "platform 7's zero calibration";
    EXPECT_NE (readFile (page.siteMemoryFile).find (port.customer), std::string::npos);

    form = openForm();
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (form->parties(), port) << "the last report's parties come back";
    fill (*form, elevator);
    form->acceptButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return offered.size() == 2 && page.partiesForm() == nullptr; }));

    form = openForm();
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (form->parties(), elevator);
    ASSERT_EQ (form->siteBox->getNumItems(), 2);
    // The order of the sites is not assumed, so the item is found by its text. The notification is
    // synchronous because the parties are compared right after the loop.
    for (int i = 0; i < form->siteBox->getNumItems(); ++i)
        if (form->siteBox->getItemText (i) == utf8 (port.site))
            form->siteBox->setSelectedItemIndex (i, juce::sendNotificationSync);
    EXPECT_EQ (form->parties(), port) << "a site chosen again brings back its own parties";
    form->cancelButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return page.partiesForm() == nullptr; }));
    // That nothing happens can be checked only after some time: a report started in spite of the
    // cancelling gets 100 ms to appear.
    zet::test::pumpFor (100);
    EXPECT_EQ (offered.size(), 2u) << "cancelled: no report";

    // A memory that cannot be written is said with the report's own message (which names
    // the report, its link too), not covered by it at once.
    const auto blocker = settings.path / "blocker";
    // The blocker is a regular file, so the folder of that name, where the memory is to lie,
    // cannot be created.
    std::ofstream (blocker) << "";
    const auto rememberedAt = page.siteMemoryFile;
    page.siteMemoryFile = juce::File (juce::String ((blocker / "report-sites.json").string()));
    form = openForm();
    ASSERT_NE (form, nullptr);
    fill (*form, port);
    form->acceptButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return offered.size() == 3 && page.partiesForm() == nullptr; }));
    const auto said = LogBar::getInstance()->messages.entries().back().text;
    // With a second sentence after it the path stands in quotes; alone, as in the earlier test, it
    // stands bare.
    EXPECT_TRUE (said.startsWith (utf8 ("Протокол наладки сохранён в файл \"") + offered[2].getFullPathName() + "\". ")) << said;
    // The system's own reason follows the colon and differs between platforms, so the check stops
    // there.
    EXPECT_TRUE (said.contains (utf8 ("Данные объекта не запомнены: папка ") + juce::String (blocker.string()) + utf8 (" не создаётся: "))) << said;
    // The message holds two paths, the report's and the blocker's, and the link must take the
    // first.
    EXPECT_EQ (zet::MessageLog::pathIn (said), offered[2].getFullPathName());
    page.siteMemoryFile = rememberedAt;

    // A damaged memory is no reason to refuse a report: the dialog starts empty.
    std::ofstream (page.siteMemoryFile.getFullPathName().toStdString(), std::ios::trunc) << "{\"v\":1,\"sites\":";
    History another (session);
    another.siteMemoryFile = page.siteMemoryFile;
    another.askForParties();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return another.partiesForm() != nullptr; }));
    EXPECT_EQ (another.partiesForm()->parties(), report::Parties {});
    EXPECT_EQ (another.partiesForm()->siteBox->getNumItems(), 0);
}
