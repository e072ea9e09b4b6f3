// What the user did on a page comes back after a visit to another tab: the window's
// content on a real message loop builds a new page at every switch, and each page
// takes its models from the workplace the content holds.
#include "ControlTestSupport.h"

#include "app/MainWindow.h"
#include "journal/JournalText.h"
#include "pages/Charts.h"
#include "pages/History.h"
#include "pages/LinkHealth.h"
#include "pages/Logbook.h"
#include "support/FileDialogs.h"
#include "support/ScratchFolder.h"

#include <cstring>
#include <string>

using namespace control_test;
using zet::test::deliverPending;
using zet::test::pumpUntil;

namespace
{
enum Tab
{
    controlTab,
    logbookTab,
    linkTab,
    chartsTab,
    historyTab
};

struct PageStateFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (zet::test::useFrameworkFileDialog()) << "the desktop's file dialog was chosen before the test";
        content.setSize (716, 576);
    }

    template <class Page>
    Page& show (Tab tab)
    {
        content.tabList.selectRow (tab);
        auto* page = dynamic_cast<Page*> (content.currentPage.get());
        EXPECT_NE (page, nullptr) << "tab " << tab;
        EXPECT_TRUE (deliverPending());
        return *page;
    }

    // Away to the Logbook page (the visit of the measured fault) and back.
    template <class Page>
    Page& visitTheLogbookAndComeBackTo (Tab tab)
    {
        show<Logbook> (logbookTab);
        return show<Page> (tab);
    }

    void clickAnswering (juce::Button& button, std::vector<ModalAnswers::Step> steps)
    {
        ModalAnswers answers (std::move (steps));
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }, 10000)) << "dialogs seen: " << answers.titles().joinIntoString (", ");
        ASSERT_TRUE (deliverPending());
    }

    Settings& session = freshSession (true);
    const zet::test::ScratchFolder scratch { "zet-page-state" };
    const juce::File folder { scratch.path.string() };
    ContentComponent content { session };
};
} // namespace

// The administrator loads a table from a .wp file, chooses cell 5, gives it a CAN
// id without writing it and switches the exchange on: all of it is there
// again after a visit to "Журнал", and closing would ask about the edit.
TEST_F (PageStateFixture, TheControlPageKeepsTableSelectionExchangeFileAndUnsentEdits)
{
    session.config.platforms[2].canId = 0x1A2B;
    session.config.platforms[2].controlMass = -1500;
    const auto file = folder.getChildFile ("участок.wp");
    juce::String error;
    ASSERT_TRUE (session.saveSettingsTo (file, error)) << error;
    session.defaultSettings();

    auto* page = &show<Control> (controlTab);
    EXPECT_TRUE (content.workplace.whatClosingLoses (page).isEmpty());
    clickAnswering (*page->readFromFileButton, { chooseFile (file) });
    ASSERT_EQ (+page->model.table()[2].canId, 0x1A2Bu);
    EXPECT_EQ (page->tableStateLabel->getText(), utf8 ("Файл: участок.wp"));
    click (*page->platformButtons[4]);
    page->canIdEditor->setText ("0x55");
    click (*page->setCanIdButton);
    ASSERT_EQ (+page->model.table()[4].canId, 0x55u);
    clickAnswering (*page->exchangeToggle, { answerAlert (utf8 ("Включить обмен с ТМ."), 1) });
    EXPECT_EQ (page->tableStateLabel->getText(), utf8 ("Файл: участок.wp\nИзменения не записаны"));

    page = &visitTheLogbookAndComeBackTo<Control> (controlTab);
    EXPECT_TRUE (page->model.exchangeOn());
    EXPECT_TRUE (page->exchangeToggle->getToggleState());
    EXPECT_EQ (page->model.selected(), 4u);
    EXPECT_TRUE (page->platformButtons[4]->getToggleState());
    EXPECT_FALSE (page->platformButtons[0]->getToggleState());
    EXPECT_EQ (+page->model.table()[2].canId, 0x1A2Bu);
    EXPECT_EQ (+page->model.table()[2].controlMass, -1500);
    EXPECT_EQ (+page->model.table()[4].canId, 0x55u);
    EXPECT_EQ (page->tableStateLabel->getText(), utf8 ("Файл: участок.wp\nИзменения не записаны"));
    EXPECT_TRUE (page->writeToTerminalButton->isEnabled());

    // Also while another page is shown, closing would lose the edit.
    const auto& logbook = show<Logbook> (logbookTab);
    EXPECT_EQ (content.workplace.whatClosingLoses (&logbook),
               juce::StringArray (utf8 ("Таблица площадок изменена и не записана ни в ТМ, ни в файл.")));
}

// The charts keep an opened journal file, its range, the platforms chosen and the
// live chart's span; the history keeps its filter; the link page's graph goes on
// taking the line's seconds while the page is away.
TEST_F (PageStateFixture, ChartsHistoryAndLinkPagesFindTheirStateAgain)
{
    std::string text = journalLegendText();
    for (uint32_t r = 0; r < 10; ++r)
    {
        uint8_t record[536] {};
        const uint32_t time = 1797502500 + r * 60;
        std::memcpy (record + 512, &time, 4); // little-endian machine
        for (int cell : { 0, 1 })
        {
            record[cell * 16] = static_cast<uint8_t> (5 + cell); // CAN id, linked, 12.345 kg
            record[cell * 16 + 4] = linkPresent;
            const int32_t grams = 12345 + static_cast<int32_t> (r);
            std::memcpy (record + cell * 16 + 8, &grams, 4);
        }
        text += journalRecordText (record);
    }
    const auto file = folder.getChildFile ("2026-12-17_10-15-00.log");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    auto* charts = &show<Charts> (chartsTab);
    ASSERT_TRUE (charts->openJournalFile (file));
    ASSERT_EQ (charts->journalRecords().size(), 10u);
    const auto label = charts->sourceLabel->getText();
    const auto full = charts->journalChart->visibleRange();
    const TimeRange zoomed { full.start + 60, full.start + 240 };
    charts->journalChart->setVisibleRange (zoomed);
    charts->togglePlatform (1);
    charts->showView (Charts::View::live);
    charts->setLiveMinutes (60);
    charts->showView (Charts::View::journal);

    auto& history = show<History> (historyTab);
    history.fromEditor->setText ("01.12.2026");
    history.platformBox->setSelectedId (4); // ВП 03
    history.commandBox->setSelectedId (3);

    auto& link = show<LinkHealth> (linkTab);
    const auto kept = content.workplace.keep<LinkHealth::Kept>();
    ASSERT_EQ (&link.rates(), &kept->rates);
    ASSERT_TRUE (pumpUntil ([&] { return ! kept->rates.history().empty(); }, 10000)) << "no second taken while shown";

    // Away from the link page, the dispatcher's drains take the seconds.
    show<Control> (controlTab);
    const auto secondsBefore = kept->rates.history().size();
    EXPECT_TRUE (pumpUntil ([&] { return kept->rates.history().size() >= secondsBefore + 2; }, 20000))
        << "the graph stopped while the page was away";
    const auto secondsAway = kept->rates.history().size();
    const auto& linkAgain = show<LinkHealth> (linkTab);
    EXPECT_EQ (linkAgain.rates().history().size(), secondsAway);
    EXPECT_EQ (linkAgain.graph->rates, &kept->rates);

    charts = &visitTheLogbookAndComeBackTo<Charts> (chartsTab);
    EXPECT_EQ (charts->shownView(), Charts::View::journal);
    EXPECT_EQ (charts->journalRecords().size(), 10u) << "the opened file is gone";
    EXPECT_EQ (charts->sourceLabel->getText(), label);
    EXPECT_TRUE (charts->journalChart->visibleRange() == zoomed);
    std::array<bool, platformCount> onlyFirst {};
    onlyFirst[0] = true;
    EXPECT_EQ (charts->journalChart->chosen(), onlyFirst);
    EXPECT_EQ (charts->liveSpanBox->getSelectedId(), 60);

    const auto& historyAgain = visitTheLogbookAndComeBackTo<History> (historyTab);
    EXPECT_EQ (historyAgain.fromEditor->getText(), "01.12.2026");
    EXPECT_EQ (historyAgain.platformBox->getSelectedId(), 4);
    EXPECT_EQ (historyAgain.commandBox->getSelectedId(), 3);

    // A journal read since takes the place of the file, as on a first visit.
    session.lastJournalRead.resize (3);
    ++session.lastJournalReadNumber;
    charts = &visitTheLogbookAndComeBackTo<Charts> (chartsTab);
    EXPECT_EQ (charts->journalRecords().size(), 3u);
}
