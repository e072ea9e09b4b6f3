// The charts page in the real main window: the journal chart of a day's journal
// with all its platforms, one platform with its band and marks, and the live chart
// of the simulator's masses; pictures for the eye and the user guide.
#include "ChartsTestSupport.h"

#include "app/MainWindow.h"
#include "app/Theme.h"
#include "link/LiveMasses.h"
#include "pages/Charts.h"
#include "support/Screenshot.h"
#include "support/Simulator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace charts_test;
using zet::test::pumpUntil;

namespace
{
constexpr int chartsRow = 3;

// A working day, a record every minute: loads put on and taken off, platform 6
// without link for an hour, platform 3 over its allowed deviation now and then.
std::vector<JournalRecordValues> workingDay()
{
    return makeJournal (600, { 0, 1, 2, 3, 4, 5, 6, 7 }, [] (std::size_t r, std::size_t p) {
        const int32_t control = 10000;
        const int32_t load = static_cast<int32_t> (((r / (40 + 7 * p)) % 3) * 2500 * (p % 4 + 1) / 4);
        const int32_t noise = static_cast<int32_t> ((r * 37 + p * 101) % 90) - 45;
        const bool over = p == 2 && (r / 50) % 4 == 3;
        return Reading { control + load + noise + (over ? 900 : 0), ! (p == 5 && r >= 240 && r < 300),
                         static_cast<uint8_t> (over ? massDeviation : 0) };
    });
}

Charts* showCharts (MainAppWindow& window)
{
    window.content->tabList.selectRow (chartsRow);
    auto* page = dynamic_cast<Charts*> (window.content->currentPage.get());
    if (page != nullptr)
        pumpUntil ([&] { return page->isShowing(); });
    return page;
}

void save (MainAppWindow& window, const char* name)
{
    const auto shot = window.createComponentSnapshot (window.getLocalBounds());
    ASSERT_TRUE (zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/").getChildFile (name)));
}
} // namespace

TEST (ChartsScreenshot, JournalChartAndOnePlatform)
{
    auto& session = zet::test::freshSession();
    session.lastJournalRead = workingDay();
    {
        MainAppWindow window (session);
        auto* page = showCharts (window);
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getName(), utf8 ("4 Графики"));
        EXPECT_TRUE (page->sourceLabel->getText().contains (utf8 ("600 записей"))) << page->sourceLabel->getText();
        // Every widget shown lies inside the page, none over another.
        std::vector<juce::Component*> shown;
        for (auto* child : page->getChildren())
            if (child->isVisible())
            {
                EXPECT_TRUE (page->getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
                shown.push_back (child);
            }
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE (shown[a]->getBounds().intersects (shown[b]->getBounds()))
                    << shown[a]->getBounds().toString() << " overlaps " << shown[b]->getBounds().toString();

        const auto chartArea = window.getLocalArea (page->journalChart.get(), page->journalChart->getLocalBounds());
        save (window, "charts-journal.png");
        auto shot = window.createComponentSnapshot (chartArea);
        for (std::size_t p = 0; p < 8; ++p)
            EXPECT_GT (pixelsOf (shot, ChartView::colourOf (p)), 100) << platformName (p);

        // Platform 3 alone, its temperature, the pointer over a stretch over its deviation.
        page->choosePlatforms ([] { std::array<bool, platformCount> c {}; c[2] = true; return c; }());
        page->temperatureToggle->setToggleState (true, juce::sendNotificationSync);
        auto& chart = *page->journalChart;
        chart.mouseMove (mouseAt (chart, { xOfJournalTime (chart, journalStart + 170 * recordInterval), 200 }));
        save (window, "charts-platform.png");
        shot = window.createComponentSnapshot (chartArea);
        EXPECT_GT (pixelsOf (shot, theme::chartBand), 1000);
        EXPECT_GT (pixelsOf (shot, theme::chartDeviationMark), 10);
        EXPECT_TRUE (chart.pointerText().contains (utf8 ("\nОМ"))) << chart.pointerText();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ChartsScreenshot, LiveChartOfTheSimulator)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "10" });
    auto& session = zet::test::freshSession (false, 1);
    ASSERT_TRUE (terminal.simulator.start());
    {
        MainAppWindow window (session);
        auto* page = showCharts (window);
        ASSERT_NE (page, nullptr);
        page->showView (Charts::View::live);
        page->setLiveMinutes (1);
        // Some seconds of loads put on and taken off (about every 4 s).
        ASSERT_TRUE (pumpUntil ([&] { return session.liveMasses.size() >= 150; }, 60000));
        ASSERT_TRUE (zet::test::deliverPending());
        auto& chart = *page->liveChart;
        chart.mouseMove (mouseAt (chart, { chart.plotArea().getRight() - 40, 200 }));
        save (window, "charts-live.png");
        const auto shot = window.createComponentSnapshot (window.getLocalArea (&chart, chart.getLocalBounds()));
        for (std::size_t p = 0; p < 8; ++p)
            EXPECT_GT (pixelsOf (shot, ChartView::colourOf (p)), 20) << platformName (p);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    session.port.reset();
}
