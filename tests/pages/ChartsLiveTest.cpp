// The live chart with the simulator as the peer: the current masses of the
// platforms that have a CAN id are drawn as the session samples them, the line
// grows with each sample while the chart is shown, and a page that is gone leaves
// the session sampling with nothing to call.
#include "ChartsTestSupport.h"

#include "link/LiveMasses.h"
#include "pages/Charts.h"
#include "support/DispatcherThread.h"
#include "support/Simulator.h"

#include <array>
#include <cstddef>

using namespace charts_test;
using zet::test::pumpUntil;

TEST (ChartsLive, SimulatorSamplesAreDrawnAsTheyCome)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "10", "--steady" });
    auto& session = zet::test::freshSession (false, 1);
    ASSERT_TRUE (terminal.simulator.start());
    {
        Charts page (session);
        page.setSize (716, 569);
        page.showView (Charts::View::live);
        page.setLiveMinutes (1);
        EXPECT_TRUE (page.liveSpanBox->isVisible());
        EXPECT_FALSE (page.openButton->isVisible());
        auto& chart = *page.liveChart;
        zet::test::DispatcherThread dispatcher (session);

        ASSERT_TRUE (pumpUntil ([&] { return session.liveMasses.size() >= 20; }, 20000));
        // The simulator's cells 1 to 8 hold platforms: they are chosen, and drawn.
        std::array<bool, platformCount> cells {};
        for (std::size_t p = 0; p < 8; ++p)
            cells[p] = true;
        EXPECT_EQ (chart.chosen(), cells);
        const auto first = pictureOf (chart);
        const auto plot = chart.plotArea();
        for (std::size_t p = 0; p < 8; ++p)
        {
            EXPECT_GT (pixelsOf (first, ChartView::colourOf (p)), 5) << platformName (p);
            // The newest sample stands at the right edge.
            EXPECT_GT (pixelsOf (first, ChartView::colourOf (p), plot.getRight() - 3, plot.getRight()), 0) << platformName (p);
        }
        EXPECT_EQ (pixelsOf (first, ChartView::colourOf (8)), 0);

        // Each sample repaints: the line grows to the left as the minute fills.
        const auto samples = session.liveMasses.sampleCount();
        ASSERT_TRUE (pumpUntil ([&] { return session.liveMasses.sampleCount() >= samples + 30; }, 20000));
        ASSERT_TRUE (zet::test::deliverPending());
        const auto later = pictureOf (chart);
        EXPECT_GT (pixelsOf (later, ChartView::colourOf (0)), pixelsOf (first, ChartView::colourOf (0)) + 10);

        // The pointer reads the masses there.
        chart.mouseMove (mouseAt (chart, { plot.getRight() - 2, plot.getCentreY() }));
        EXPECT_TRUE (chart.pointerText().contains (utf8 ("ВП 01: "))) << chart.pointerText();
        EXPECT_TRUE (chart.pointerText().contains (utf8 (" кг"))) << chart.pointerText();
        EXPECT_TRUE (static_cast<bool> (session.liveMasses.onSampleTaken));
    }
    // With the page gone the session samples on and calls nobody.
    EXPECT_FALSE (static_cast<bool> (session.liveMasses.onSampleTaken));
    zet::test::DispatcherThread dispatcher (session);
    const auto samples = session.liveMasses.sampleCount();
    EXPECT_TRUE (pumpUntil ([&] { return session.liveMasses.sampleCount() > samples; }, 10000));
    session.port.reset();
}
