/*
 * Exercises the application's frame without its pages' contents: the ordered page registry, the
 * layout of tabs, page and status row, the status bar's timed message, the fonts, the routing of
 * received frames to the page shown, the icon and the watch for vertical blanks. The tests run on
 * the message thread, so what other threads post to it is delivered while they pump the loop. The
 * page registry, the default look-and-feel and the one LogBar outlive a single test, so tests that
 * add to them or rely on them restore the list, clear the message or empty the streams themselves.
 * Expected positions are worked out from fixed window sizes, and time limits are checked on both
 * sides where the time can be passed in.
 */
#include "app/ApplicationIcon.h"
#include "app/LogBar.h"
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/PageRegistry.h"
#include "app/RepaintWithoutVBlank.h"
#include "link/Setting.h"
#include "support/MessageLoop.h"
#include "support/Session.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Cyrillic literals have to come through here: juce::String built straight from a char pointer
// expects plain ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::StringArray registeredNames()
{
    // The names are copied, so a list taken earlier can still be compared after pages have been
    // added and removed.
    juce::StringArray names;
    for (auto* type : MainComponentTypeBase::getTabTypeList())
        names.add (type->name);
    return names;
}

// An empty page whose constructor ignores the settings it is given, enough to register names
// without real page contents.
struct NamedPage : juce::Component
{
    explicit NamedPage (Settings&) {}
};
} // namespace

TEST (PageRegistry, StartsWithControlAboveLogbookAboveLinkAboveChartsAboveHistory)
{
    // The leading digit is the sort key, so changing it moves the page in the tab list.
    EXPECT_EQ (registeredNames(), juce::StringArray (utf8 ("1 Контроль"), utf8 ("2 Журнал"), utf8 ("3 Связь"), utf8 ("4 Графики"), utf8 ("5 История")));
}

TEST (PageRegistry, SortedInsertionAndRemoval)
{
    const auto before = registeredNames();
    {
        // Constructing a type registers it and destroying it takes it out, hence the inner block.
        // They are built in the order 3, 0, 2, so the places checked below come from sorting and
        // not from the order of construction.
        ProgComponentType<NamedPage> third ("3 Extra");
        ProgComponentType<NamedPage> first ("0 First");
        ProgComponentType<NamedPage> secondCopy (utf8 ("2 Журнал"));
        const auto& list = MainComponentTypeBase::getTabTypeList();
        // Five pages of the program plus these three; a shorter list would make the indexing below
        // meaningless, so the test stops here.
        ASSERT_EQ (list.size(), 8);
        EXPECT_EQ (list[0], &first);
        EXPECT_EQ (list[1]->name, utf8 ("1 Контроль"));
        EXPECT_EQ (list[2]->name, utf8 ("2 Журнал"));
        EXPECT_NE (list[2], &secondCopy); // an equal name goes after the existing one
        EXPECT_EQ (list[3], &secondCopy);
        EXPECT_EQ (list[4], &third); // Latin sorts before Cyrillic
        EXPECT_EQ (list[5]->name, utf8 ("3 Связь"));
        EXPECT_EQ (list[6]->name, utf8 ("4 Графики"));
        EXPECT_EQ (list[7]->name, utf8 ("5 История"));
    }
    EXPECT_EQ (registeredNames(), before);
}

TEST (PageRegistry, InsertIndexFollowsTheHalvingSearch)
{
    // Owns the types, as the list holds bare pointers. Declared before the list, it is destroyed
    // after it.
    std::vector<std::unique_ptr<ProgComponentType<NamedPage>>> owned;
    juce::Array<MainComponentTypeBase*> list;
    for (const char* name : { "a", "c", "e", "g" })
    {
        owned.push_back (std::make_unique<ProgComponentType<NamedPage>> (name));
        list.add (owned.back().get());
    }
    struct Case
    {
        const char* name;
        int index;
    };
    // The index is the number of entries that do not sort after the name: "d" follows "a" and "c"
    // and gets 2, while "e" equals the third entry and goes behind it at 3. The cases cover both
    // ends, every gap and three equal names.
    for (const Case c : { Case { "0", 0 }, Case { "a", 1 }, Case { "b", 1 }, Case { "d", 2 },
                          Case { "e", 3 }, Case { "f", 3 }, Case { "g", 4 }, Case { "z", 4 } })
        EXPECT_EQ (MainComponentTypeBase::findInsertIndex (list, c.name), c.index) << c.name;
    EXPECT_EQ (MainComponentTypeBase::findInsertIndex ({}, "x"), 0);
}

TEST (PageRegistry, DisplayNameDropsLeadingDigitsAndSpaces)
{
    struct Case
    {
        juce::String name, shown;
    };
    // One run of digits goes, then the spaces behind it, and there it stops: "12 7 x" keeps its
    // second number. A name made only of digits and spaces becomes empty.
    for (const auto& c : { Case { utf8 ("1 Контроль"), utf8 ("Контроль") }, Case { "3 Extra", "Extra" },
                           Case { "12 7 x", "7 x" }, Case { "3 ", "" }, Case { "Plain", "Plain" } })
        EXPECT_EQ (MainComponentTypeBase::displayNameOf (c.name), c.shown) << c.name;
}

TEST (ContentLayout, RectanglesForLargeAndSmallSizes)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        R bounds, tabs, page, status;
    };
    // The status row takes the bottom 20 pixels even when there are fewer: at height 19 it starts
    // at -1 and the rows above shrink to 0 instead of going negative. The tabs take 80 pixels or
    // the whole width if that is less, so at width 50 the page is left with none.
    const Case cases[] = {
        { { 0, 0, 790, 590 }, { 0, 0, 80, 570 }, { 80, 0, 710, 570 }, { 0, 570, 790, 20 } },
        { { 0, 0, 300, 19 }, { 0, 0, 80, 0 }, { 80, 0, 220, 0 }, { 0, -1, 300, 20 } },
        { { 0, 0, 50, 100 }, { 0, 0, 50, 80 }, { 50, 0, 0, 80 }, { 0, 80, 50, 20 } },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, -20, 0, 20 } },
    };
    for (const auto& c : cases)
    {
        const auto layout = ContentComponent::layoutFor (c.bounds);
        EXPECT_EQ (layout.tabList, c.tabs) << c.bounds.toString();
        EXPECT_EQ (layout.page, c.page) << c.bounds.toString();
        EXPECT_EQ (layout.statusBar, c.status) << c.bounds.toString();
        // Without a mode width the mode is an empty rectangle at the right end of the status row,
        // and the status bar keeps the full width.
        EXPECT_EQ (layout.mode, R (c.bounds.getRight(), c.status.getY(), 0, 20)) << c.bounds.toString();
    }

    // The mode takes the right end of the status row, never more than the row.
    const auto withMode = ContentComponent::layoutFor ({ 0, 0, 790, 590 }, 250);
    // 790 - 250 leaves 540 for the status bar. In the 50-pixel row further down, the mode is cut
    // to 50 and the status bar gets 0.
    EXPECT_EQ (withMode.statusBar, R (0, 570, 540, 20));
    EXPECT_EQ (withMode.mode, R (540, 570, 250, 20));
    EXPECT_EQ (ContentComponent::layoutFor ({ 0, 0, 50, 100 }, 250).mode, R (0, 80, 50, 20));
    EXPECT_EQ (ContentComponent::layoutFor ({ 0, 0, 50, 100 }, 250).statusBar, R (0, 80, 0, 20));
}

TEST (ContentComponent, SelectingATabBuildsAFreshPageAndMinusOneKeepsIt)
{
    ContentComponent content (zet::test::freshSession());
    content.setSize (716, 576);
    ASSERT_NE (content.currentPage, nullptr);
    EXPECT_EQ (content.currentPage->getName(), utf8 ("1 Контроль"));
    EXPECT_EQ (content.getNumRows(), 5);

    content.tabList.selectRow (1);
    ASSERT_NE (content.currentPage, nullptr);
    EXPECT_EQ (content.currentPage->getName(), utf8 ("2 Журнал"));
    // 716 less 80 for the tabs, and 576 less 20 for the status row.
    EXPECT_EQ (content.currentPage->getBounds(), juce::Rectangle<int> (80, 0, 636, 556));

    auto* logbook = content.currentPage.get();
    // A JUCE list box reports -1 when no row is selected; the page must then be the same object,
    // not a new one of the same kind.
    content.selectedRowsChanged (-1);
    EXPECT_EQ (content.currentPage.get(), logbook);

    content.tabList.selectRow (0);
    EXPECT_EQ (content.currentPage->getName(), utf8 ("1 Контроль"));
    // The status row: the status bar, right of it the gateway's button, then the mode.
    const int modeWidth = content.modeStrip.preferredWidth(), gatewayWidth = ContentComponent::gatewayButtonWidth;
    EXPECT_GT (modeWidth, 0);
    // The three parts fill the 716 pixels without gaps. The mode's width is asked for, not written
    // as a number, so the expectations follow it when it changes.
    EXPECT_EQ (LogBar::getInstance()->getBounds(), juce::Rectangle<int> (0, 556, 716 - modeWidth - gatewayWidth, 20));
    EXPECT_EQ (content.gatewayButton.getBounds(), juce::Rectangle<int> (716 - modeWidth - gatewayWidth, 556, gatewayWidth, 20));
    EXPECT_EQ (content.modeStrip.getBounds(), juce::Rectangle<int> (716 - modeWidth, 556, modeWidth, 20));
}

TEST (LogBar, ClearsOnlyWhenMoreThan1500MsHavePassed)
{
    auto* bar = LogBar::getInstance();
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getThreadName(), "log");

    bar->message = "x";
    // The time is set and passed in by hand, so the limit is tested exactly and without waiting:
    // 11500 is 1500 ms later and keeps the text, 11501 is 1501 ms later and clears it.
    bar->messageTime = 10000;
    bar->clearIfExpired (11500);
    EXPECT_EQ (bar->message, "x");
    bar->clearIfExpired (11501);
    EXPECT_TRUE (bar->message.isEmpty());

    bar->PrintLog ("y");
    // An empty text clears the bar at once, without the 1500 ms; other tests use this to start
    // from an empty bar.
    bar->PrintLog ({});
    EXPECT_TRUE (bar->message.isEmpty());
}

TEST (LogBar, MessageRepostedEvery10MsStaysThenClearsAfter1500MsFromTheLast)
{
    auto* bar = LogBar::getInstance();
    const auto text = utf8 ("Нет связи с ТМ!");
    const auto start = juce::Time::getMillisecondCounter();
    // The difference of the unsigned counters stays right even if the counter wraps round to 0 in
    // between.
    while (juce::Time::getMillisecondCounter() - start < 600)
    {
        bar->PrintLog (text);
        zet::test::pumpFor (10);
        ASSERT_EQ (bar->message, text);
    }
    // It clears (how soon after 1500 ms depends on the machine's load), and never earlier.
    const auto lastPost = bar->messageTime;
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return bar->message.isEmpty(); }));
    // The clock is read after the bar was seen empty, so a slow machine can only lengthen the
    // difference, not fail the check.
    EXPECT_GT (juce::Time::currentTimeMillis() - lastPost, 1500);
}

TEST (Fonts, UiTextsHaveCyrillicGlyphs)
{
    // Changes the default look-and-feel of the whole process, so the font stays in force for tests
    // that run later.
    useCyrillicCapableFonts (juce::LookAndFeel::getDefaultLookAndFeel());
    const auto typeface = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (15.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "DejaVu Sans") << "install fonts-dejavu-core";

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (utf8 ("КонфигураторЗЕТЖурналКонтрольВход"), glyphs, offsets);
    // With no glyphs at all the loop below would pass without checking anything.
    ASSERT_FALSE (glyphs.isEmpty());
    for (const int glyph : glyphs)
        EXPECT_GT (glyph, 0) << "a missing glyph renders as a box";
}

TEST (ContentComponent, ReportsNoLinkWhileNoPortIsOpen)
{
    auto* bar = LogBar::getInstance();
    // The same text left by an earlier test would end the wait below before this content's
    // dispatcher had reported anything.
    bar->PrintLog ({});
    ContentComponent content (zet::test::freshSession()); // its thread "Main" is the frame dispatcher; no COM port is chosen
    EXPECT_EQ (content.getThreadName(), "Main");
    EXPECT_TRUE (zet::test::pumpUntil ([&] { return bar->message == utf8 ("Нет связи с ТМ!"); }, 10000));
}

namespace
{
// Counts the two kinds of wake apart, so a frame reported through the wrong call shows up in both
// numbers.
struct RoutedFrameStandIn : juce::Component, RoutedFrameListener
{
    void journalRecordRouted() override { ++recordWakes; }
    void statusImageRouted() override { ++imageWakes; }
    int recordWakes = 0, imageWakes = 0;
};

std::vector<uint8_t> frame (uint8_t type, std::size_t payloadLength)
{
    std::vector<uint8_t> bytes { 0xFF, 0xAA, 0x55, type };
    // The filler is none of the three marker bytes, so a payload cannot be taken for the start of
    // another frame.
    bytes.resize (4 + payloadLength, 0x33);
    return bytes;
}
} // namespace

// A journal record or a status image routed by the dispatcher wakes the page
// at once, each its own way; stray bytes wake nothing.
TEST (ContentComponent, WakesThePageWhenARecordOrAnImageIsRouted)
{
    auto& session = zet::test::freshSession(); // no port: the drains take only what the test puts in the ring
    ContentComponent content (session);
    auto listener = std::make_unique<RoutedFrameStandIn>();
    // Kept because ownership moves to the content on the next line; valid only while this stays
    // the current page.
    auto* page = listener.get();
    content.currentPage = std::move (listener);

    struct Case
    {
        std::vector<uint8_t> bytes;
        int recordWakes, imageWakes;
    };
    // The order matters, as all cases go through one ring and the test empties nothing in between.
    // The stray bytes end in 0xFF, 0xAA, the start of a marker, so the journal record after them
    // must be found behind a broken-off beginning. The last image shows that a second one wakes
    // the page again.
    const Case cases[] = {
        { frame (ConfigurationImage, configurationImageSize), 0, 1 },
        { { 1, 2, 3, 0xFF, 0xAA }, 0, 0 },
        { frame (JournalRecord, journalPayloadSize), 1, 0 },
        { frame (ConfigurationImage, configurationImageSize), 0, 1 },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so the expected numbers are per case and not running totals.
        page->recordWakes = page->imageWakes = 0;
        session.rxStream.writeBuff (c.bytes.data(), static_cast<uint32_t> (c.bytes.size()));
        content.dispatchInputStream(); // the test thread is the message thread: the dispatcher thread waits
        // Checked without pumping the loop first: the wake has to happen inside the dispatching
        // call.
        EXPECT_EQ (page->recordWakes, c.recordWakes) << c.bytes.size() << " bytes";
        EXPECT_EQ (page->imageWakes, c.imageWakes) << c.bytes.size() << " bytes";
    }
    // The session is only borrowed here, so routed frames would otherwise stay in its streams
    // after the test.
    session.rxStream.discardAll();
    session.configStream.discardAll();
    session.journalStream.discardAll();
}

TEST (ApplicationIcon, DrawsThePackagedSvgAtTheAskedSize)
{
    // The icon's four cells: green top left, top right and bottom right, red bottom left,
    // on the page's dark grey, with transparent rounded corners.
    struct Case
    {
        int size;
        float x, y;
        juce::Colour colour;
    };
    // Colours are compared exactly, alpha included, so the points must lie well inside flat areas,
    // away from blended edges. At 16 pixels, 78 and 170 become 4.875 and 10.625, rounded to pixel
    // 5, 11.
    const Case cases[] = {
        { 64, 78, 74, juce::Colour (0xff008000) },
        { 64, 178, 74, juce::Colour (0xff008000) },
        { 64, 78, 170, juce::Colour (0xffff0000) },
        { 64, 178, 170, juce::Colour (0xff008000) },
        { 64, 128, 24, juce::Colour (0xff4d4d4d) },
        { 16, 78, 170, juce::Colour (0xffff0000) },
        { 256, 128, 227, juce::Colour (0xffd3d3d3) },
    };
    for (const auto& c : cases)
    {
        const auto icon = applicationIcon (c.size);
        ASSERT_EQ (icon.getWidth(), c.size);
        ASSERT_EQ (icon.getHeight(), c.size);
        // Points are given in the SVG's 256-unit box.
        const auto pixel = icon.getPixelAt (juce::roundToInt (c.x * c.size / 256.0f), juce::roundToInt (c.y * c.size / 256.0f));
        EXPECT_EQ (pixel.getARGB(), c.colour.getARGB()) << c.size << " px at " << c.x << "," << c.y;
        if (c.size >= 64) // smaller, the corner pixel reaches into the rounded frame
        {
            EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0) << c.size << " px: the corner is transparent";
        }
    }
}

// Where the display gives vertical blanks (here the framework's own, from a timer),
// the watch sees one and ends; the windows are not drawn from a timer of ours.
TEST (VerticalBlankWatch, EndsAtTheFirstBlankAndLeavesDrawingToTheDisplay)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // The last argument puts the window on the desktop, which it needs to be shown by the display
    // at all.
    juce::DocumentWindow window ("watched", juce::Colours::grey, 0, true);
    window.setSize (100, 100);
    window.setVisible (true);
    // Declared after the window it refers to, so it is destroyed first.
    VerticalBlankWatch watch (window);
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return watch.sawVerticalBlank(); }, 10000));
    // Waits past the watch's patience with 300 ms to spare, so that drawing from a timer would
    // have had time to begin.
    zet::test::pumpFor (VerticalBlankWatch::patienceMs + 300);
    EXPECT_FALSE (VerticalBlankWatch::windowsDrawnFromTimer());
}
