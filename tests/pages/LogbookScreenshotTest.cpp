// The Logbook page in the real main window: a screenshot for the eye, and the
// look of its value boxes checked by pixel.
#include "LogbookTestSupport.h"

#include "app/MainWindow.h"
#include "pages/Logbook.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>

using zet::test::pumpUntil;

namespace
{
bool isWhite (juce::Colour c) { return c.getRed() >= 0xf0 && c.getGreen() >= 0xf0 && c.getBlue() >= 0xf0; }
bool isDark (juce::Colour c) { return c.getRed() < 0x60 && c.getGreen() < 0x60 && c.getBlue() < 0x60; }
} // namespace

TEST (LogbookScreenshot, ValueBoxesAreWhiteWithDarkDigits)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "the main window needs a display (run under xvfb-run)";
    {
        MainAppWindow window (zet::test::freshSession());
        window.content->tabList.selectRow (1);
        auto* page = dynamic_cast<Logbook*> (window.content->currentPage.get());
        ASSERT_NE (page, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return page->isShowing(); }));

        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        ASSERT_TRUE (zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/logbook-value-boxes.png")));

        // Each value box: its background (right of the centred value, clear of the
        // box's edge and of the bar's filled part, which the small values keep
        // near the left edge) is white, and its digits are dark.
        const struct
        {
            juce::Slider* slider;
            const char* name;
        } boxes[] {
            { page->thresholdSlider.get(), "threshold" },
            { page->intervalSlider.get(), "interval" },
            { page->fromSlider.get(), "from" },
            { page->toSlider.get(), "to" },
        };
        for (const auto& box : boxes)
        {
            const auto area = window.getLocalArea (box.slider, box.slider->getLocalBounds());
            for (int x = area.getRight() - 10; x < area.getRight() - 3; ++x)
                for (int y = area.getY() + 3; y < area.getBottom() - 3; ++y)
                    EXPECT_TRUE (isWhite (shot.getPixelAt (x, y))) << box.name << " at " << x << "," << y << ": "
                                                                   << shot.getPixelAt (x, y).toDisplayString (false);
            int darkPixels = 0;
            for (int x = area.getX(); x < area.getRight(); ++x)
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    darkPixels += isDark (shot.getPixelAt (x, y)) ? 1 : 0;
            EXPECT_GE (darkPixels, 8) << box.name << ": no dark digits";
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
