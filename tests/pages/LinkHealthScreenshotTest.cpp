// The link page in the real main window with the simulator at the full line rate
// and its faults: a screenshot for the eye, the properties of the picture that
// can be checked automatically. What the page costs is measured by bench/idle-cost.sh.
#include "LinkHealthTestSupport.h"

#include "app/MainWindow.h"
#include "pages/LinkHealth.h"
#include "support/Screenshot.h"

#include <cstdio>
#include <vector>

using namespace linkhealth_test;
using zet::test::pumpFor;
using zet::test::pumpUntil;

namespace
{
void selectTab (MainAppWindow& window, int row)
{
    window.content->tabList.selectRow (row);
    pumpFor (50);
}
} // namespace

TEST (LinkHealthScreenshot, PageAtTheFullLineRateWithFaults)
{
    zet::test::PortSandbox sandbox;
    auto& session = freshSession (1);
    zet::test::TerminalSimulator simulator (zet::test::simulatorProgram(), sandbox.portsDir(), 1,
                                            { "--rate", "0", "--garbage", "--split", "--bad-crc-every", "10", "--journal", "3" });
    ASSERT_TRUE (simulator.start());
    {
        MainAppWindow window (session);
        selectTab (window, 2);
        auto* page = dynamic_cast<LinkHealth*> (window.content->currentPage.get());
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getName(), utf8 ("3 Связь"));

        // Some seconds of history and a few commands. How many frames a second
        // come depends on the machine; the monitor's limit has a test of its own.
        const LocalClock clock { 30, 15, 10, 3, 16, 12, 2026 };
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.imageCrcFailures >= 3; }, 60000));
        ASSERT_TRUE (send (session, SyncTime, controlCommand (3, clock).data()));
        ASSERT_TRUE (send (session, ReadJournalRecord, journalCommandBlock (ReadJournalRecord, 2, {}).data()));
        ASSERT_TRUE (pumpUntil ([&] { return page->rates().history().size() >= 8; }, 20000));
        EXPECT_GT (page->rates().latest().imagesPerSecond, 0.0);

        click (*page->pauseButton);
        EXPECT_EQ (page->shownFrames().size(), session.frameLog.nextSequence() - session.frameLog.oldestSequence());
        EXPECT_EQ (page->shownFrames().front(), session.frameLog.oldestSequence());
        for (int row = page->getNumRows(); row-- > 0;)
            if (session.frameLog.find (page->shownFrames()[static_cast<std::size_t> (row)])->type == ConfigurationImage)
            {
                page->frameList->selectRow (row);
                break;
            }
        choose (*page->platformBox, 3);
        pumpUntil ([&] { return page->detailEditor->getText().contains ("0x00000103"); }, 10000);

        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        ASSERT_TRUE (zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/linkhealth-line-rate.png")));

        // Every widget lies inside the page; apart from the groups that frame them, none overlap.
        const auto pageArea = page->getLocalBounds();
        EXPECT_EQ (pageArea.getWidth(), 714);
        EXPECT_GE (pageArea.getHeight(), 567);
        std::vector<juce::Component*> widgets;
        for (auto* child : page->getChildren())
        {
            EXPECT_TRUE (pageArea.contains (child->getBounds())) << child->getBounds().toString();
            if (dynamic_cast<juce::GroupComponent*> (child) == nullptr)
                widgets.push_back (child);
        }
        for (std::size_t a = 0; a < widgets.size(); ++a)
            for (std::size_t b = a + 1; b < widgets.size(); ++b)
                EXPECT_FALSE (widgets[a]->getBounds().intersects (widgets[b]->getBounds()))
                    << widgets[a]->getBounds().toString() << " overlaps " << widgets[b]->getBounds().toString();

        // The decoded image shows the third platform of the simulator's table.
        EXPECT_TRUE (page->detailEditor->getText().contains ("0x00000103")) << page->detailEditor->getText();
        EXPECT_GT (session.stats.imageCrcFailures, 0u);
        EXPECT_GT (session.stats.bytesSkipped, 0u);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    session.port.reset();
}
