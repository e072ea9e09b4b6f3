// The charts page on a real message loop: its place among the tabs, the journal
// chart (chosen platforms in their colours, gaps where the link was missing, one
// platform's band, control mass, "ОМ" marks and temperature, zoom, pan and
// reset), a journal file opened, and the picture and table saved.
#include "ChartsTestSupport.h"

#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "app/Theme.h"
#include "pages/Charts.h"
#include "journal/JournalCsv.h"
#include "journal/JournalText.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace charts_test;

namespace
{
// Three platforms far apart in mass: cells 1, 2 and 5 at about 10, 20 and 30 kg;
// more records than the chart has pixel columns.
constexpr std::size_t denseCount = 1200;
std::vector<JournalRecordValues> threePlatforms (std::size_t count = denseCount)
{
    return makeJournal (count, { 0, 1, 4 }, [] (std::size_t r, std::size_t p) {
        return Reading { static_cast<int32_t> ((p == 4 ? 30000 : 10000 * static_cast<int32_t> (p + 1)) + static_cast<int32_t> (r % 7) * 40) };
    });
}

struct ChartsFixture : ::testing::Test
{
    Settings& session = zet::test::freshSession();
    std::unique_ptr<Charts> page;

    void makePage (std::vector<JournalRecordValues> journal)
    {
        session.lastJournalRead = std::move (journal);
        page = std::make_unique<Charts> (session);
        page->setSize (716, 569);
    }
    ChartView& chart() { return *page->journalChart; }

    ~ChartsFixture() override
    {
        page.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};

std::array<bool, platformCount> only (std::initializer_list<std::size_t> platforms)
{
    std::array<bool, platformCount> chosen {};
    for (auto p : platforms)
        chosen[p] = true;
    return chosen;
}
} // namespace

TEST (ChartsRegistry, IsTheFourthTab)
{
    const auto& types = MainComponentTypeBase::getTabTypeList();
    ASSERT_EQ (types.size(), 5); // the history comes after it
    EXPECT_EQ (types[3]->name, utf8 ("4 Графики"));
    EXPECT_EQ (MainComponentTypeBase::displayNameOf (types[3]->name), utf8 ("Графики"));
    std::unique_ptr<juce::Component> page (types[3]->createComponent (zet::test::freshSession()));
    EXPECT_NE (dynamic_cast<Charts*> (page.get()), nullptr);
}

TEST_F (ChartsFixture, ChosenPlatformsAreDrawnInTheirColours)
{
    makePage (threePlatforms());
    // The platforms with a CAN id are chosen at first.
    EXPECT_EQ (chart().chosen(), only ({ 0, 1, 4 }));
    auto picture = pictureOf (chart());
    for (std::size_t p = 0; p < platformCount; ++p)
    {
        const int pixels = pixelsOf (picture, ChartView::colourOf (p));
        if (p == 0 || p == 1 || p == 4)
            EXPECT_GE (pixels, chart().plotArea().getWidth()) << platformName (p);
        else
            EXPECT_EQ (pixels, 0) << platformName (p);
    }

    // Unticked in the list: gone; ticked: there.
    page->togglePlatform (1);
    page->togglePlatform (7);
    picture = pictureOf (chart());
    EXPECT_EQ (pixelsOf (picture, ChartView::colourOf (1)), 0);
    EXPECT_EQ (pixelsOf (picture, ChartView::colourOf (7)), 0); // chosen, but never in the journal
    EXPECT_GT (pixelsOf (picture, ChartView::colourOf (0)), 0);
    EXPECT_EQ (chart().chosen(), only ({ 0, 4, 7 }));
}

TEST_F (ChartsFixture, ARecordWithoutLinkIsAGap)
{
    // Cell 2 loses its link for records 400 to 799; cell 1 keeps it.
    makePage (makeJournal (denseCount, { 0, 1 }, [] (std::size_t r, std::size_t p) {
        return Reading { p == 0 ? 10000 : 20000, p == 0 || r < 400 || r >= 800 };
    }));
    const auto picture = pictureOf (chart());
    const auto colour = ChartView::colourOf (1);
    const int gapFrom = xOfJournalTime (chart(), journalStart + 400 * recordInterval) + 2;
    const int gapTo = xOfJournalTime (chart(), journalStart + 799 * recordInterval) - 1;
    ASSERT_GT (gapTo - gapFrom, 50);
    EXPECT_EQ (pixelsOf (picture, colour, gapFrom, gapTo), 0);
    EXPECT_GT (pixelsOf (picture, colour, chart().plotArea().getX(), gapFrom - 4), 50);
    EXPECT_GT (pixelsOf (picture, colour, gapTo + 4, chart().plotArea().getRight()), 50);
    // The other platform runs through.
    EXPECT_GE (pixelsOf (picture, ChartView::colourOf (0), gapFrom, gapTo), gapTo - gapFrom);

    // The pointer over the gap says so.
    chart().mouseMove (mouseAt (chart(), { (gapFrom + gapTo) / 2, 100 }));
    EXPECT_TRUE (chart().pointerText().contains (utf8 ("ВП 02: нет связи"))) << chart().pointerText();
    EXPECT_TRUE (chart().pointerText().contains (utf8 ("ВП 01: 10,000 кг"))) << chart().pointerText();
}

TEST_F (ChartsFixture, OnePlatformAloneShowsBandControlMassMarksAndTemperature)
{
    // Cell 1 about its control mass of 10 kg ± 0.5 kg, over it (flagged "ОМ") in records 600 to 699.
    makePage (makeJournal (denseCount, { 0, 1 }, [] (std::size_t r, std::size_t) {
        const bool over = r >= 600 && r < 700;
        return Reading { over ? 11000 : 10150 + static_cast<int32_t> (r % 5) * 50, true, static_cast<uint8_t> (over ? massDeviation : 0) };
    }));
    auto picture = pictureOf (chart());
    EXPECT_EQ (pixelsOf (picture, theme::chartBand), 0); // two platforms: no detail
    EXPECT_FALSE (page->temperatureToggle->isEnabled());

    page->choosePlatforms (only ({ 0 }));
    EXPECT_EQ (chart().detailPlatform(), 0);
    picture = pictureOf (chart());
    const auto plot = chart().plotArea();
    EXPECT_GT (pixelsOf (picture, theme::chartBand), plot.getWidth() * 10);
    EXPECT_GE (pixelsOf (picture, theme::chartControl, plot.getX(), plot.getRight()), plot.getWidth() / 2);
    // The marks stand over the flagged records, and nowhere else.
    const int marksFrom = xOfJournalTime (chart(), journalStart + 600 * recordInterval) - 4;
    const int marksTo = xOfJournalTime (chart(), journalStart + 699 * recordInterval) + 4;
    EXPECT_GT (pixelsOf (picture, theme::chartDeviationMark, marksFrom, marksTo), 10);
    EXPECT_EQ (pixelsOf (picture, theme::chartDeviationMark, 0, marksFrom) + pixelsOf (picture, theme::chartDeviationMark, marksTo), 0);
    EXPECT_EQ (pixelsOf (picture, theme::chartTemperature), 0);

    // Temperature on an axis of its own when asked for: in a strip under the
    // masses, which keep the rest of the plot to themselves.
    ASSERT_TRUE (page->temperatureToggle->isEnabled());
    EXPECT_TRUE (chart().temperatureArea().isEmpty());
    page->temperatureToggle->setToggleState (true, juce::sendNotificationSync);
    picture = pictureOf (chart());
    const auto strip = chart().temperatureArea(), masses = chart().massArea();
    ASSERT_FALSE (strip.isEmpty());
    EXPECT_LT (masses.getBottom(), strip.getY());
    EXPECT_GT (pixelsOf (picture, theme::chartTemperature), chart().plotArea().getWidth());
    EXPECT_EQ (pixelsOf (picture.getClippedImage (masses), theme::chartTemperature), 0);
    EXPECT_GT (pixelsOf (picture.getClippedImage (strip), theme::chartTemperature), strip.getWidth());
    EXPECT_EQ (pixelsOf (picture.getClippedImage (strip), ChartView::colourOf (0)), 0);
    EXPECT_GT (pixelsOf (picture.getClippedImage (masses), ChartView::colourOf (0)), masses.getWidth() / 2);
    chart().mouseMove (mouseAt (chart(), { xOfJournalTime (chart(), journalStart + 650 * recordInterval), 100 }));
    const auto text = chart().pointerText();
    EXPECT_TRUE (text.contains (utf8 ("ВП 01: 11,000 кг"))) << text;
    EXPECT_TRUE (text.contains (utf8 ("КМ: 10,000 кг, ДО: 0,500 кг"))) << text;
    EXPECT_TRUE (text.contains (utf8 ("\nОМ"))) << text;
    EXPECT_TRUE (text.contains (utf8 ("tC: "))) << text;
    EXPECT_TRUE (text.startsWith ("17.12.2026 21:")) << text;
}

TEST_F (ChartsFixture, ZoomPanAndResetChangeAndRestoreTheRange)
{
    makePage (threePlatforms());
    const auto all = chart().visibleRange();
    EXPECT_EQ (all, (TimeRange { journalStart, journalStart + (denseCount - 1.0) * recordInterval }));
    const auto plot = chart().plotArea();

    // The wheel zooms in about the pointer.
    const juce::Point<int> at (plot.getX() + plot.getWidth() / 4, plot.getCentreY());
    const double timeAtPointer = timeAtX (all, at.x - plot.getX(), plot.getWidth());
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    chart().mouseWheelMove (mouseAt (chart(), at), wheel);
    auto zoomed = chart().visibleRange();
    EXPECT_NEAR (zoomed.length(), all.length() * 0.8, 1e-6);
    EXPECT_NEAR (timeAtX (zoomed, at.x - plot.getX(), plot.getWidth()), timeAtPointer, 1e-6);

    // A span dragged with the left button.
    const int from = plot.getX() + 100, to = plot.getX() + 300;
    const auto expected = spanRange (zoomed, 100, 300, plot.getWidth(), all);
    chart().mouseDown (mouseAt (chart(), { from, 200 }, {}, { from, 200 }));
    chart().mouseDrag (mouseAt (chart(), { to, 200 }, juce::ModifierKeys::leftButtonModifier, { from, 200 }));
    chart().mouseUp (mouseAt (chart(), { to, 200 }, {}, { from, 200 }));
    EXPECT_EQ (chart().visibleRange(), expected);

    // Panned with the right button: the same length, later.
    zoomed = chart().visibleRange();
    chart().mouseDown (mouseAt (chart(), { to, 200 }, juce::ModifierKeys::rightButtonModifier, { to, 200 }));
    chart().mouseDrag (mouseAt (chart(), { from, 200 }, juce::ModifierKeys::rightButtonModifier, { to, 200 }));
    chart().mouseUp (mouseAt (chart(), { from, 200 }, {}, { to, 200 }));
    EXPECT_NEAR (chart().visibleRange().length(), zoomed.length(), 1e-6);
    EXPECT_GT (chart().visibleRange().start, zoomed.start);
    // And with the buttons, never past the journal's start.
    for (int i = 0; i < 40; ++i)
        page->panLeftButton->triggerClick();
    ASSERT_TRUE (zet::test::deliverPending());
    EXPECT_EQ (chart().visibleRange().start, all.start);
    EXPECT_NEAR (chart().visibleRange().length(), zoomed.length(), 1e-6);

    // Reset shows the whole journal again.
    page->resetZoomButton->triggerClick();
    ASSERT_TRUE (zet::test::deliverPending());
    EXPECT_EQ (chart().visibleRange(), all);
}

TEST_F (ChartsFixture, OpenedFileIsChartedWithItsSkippedLinesCounted)
{
    makePage ({});
    EXPECT_TRUE (page->sourceLabel->getText().isEmpty());
    const zet::test::ScratchFolder scratch ("zet-charts");
    const juce::File folder (scratch.path.string());
    // Two records of the program's own export text, and one line that is not a journal's.
    std::string text = journalLegendText();
    for (uint32_t r = 0; r < 2; ++r)
    {
        uint8_t record[536] {};
        const uint32_t time = journalStart + r * 60;
        std::memcpy (record + 512, &time, 4); // little-endian machine
        record[0] = 0x05;                     // cell 1: CAN id 5, linked, 12.345 kg
        record[4] = linkPresent;
        const int32_t grams = 12345;
        std::memcpy (record + 8, &grams, 4);
        text += journalRecordText (record);
    }
    text += "это не строка журнала\n";
    const auto file = folder.getChildFile ("2026-12-17_10-15-00.log");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    ASSERT_TRUE (page->openJournalFile (file));
    EXPECT_EQ (page->journalRecords().size(), 2u);
    EXPECT_EQ (chart().chosen(), only ({ 0 }));
    EXPECT_TRUE (page->sourceLabel->getText().contains (utf8 ("пропущено строк: 1"))) << page->sourceLabel->getText();
    EXPECT_GT (pixelsOf (pictureOf (chart()), ChartView::colourOf (0)), 10);

    // A file that is not there: the status bar says so, the chart keeps what it showed.
    EXPECT_FALSE (page->openJournalFile (folder.getChildFile ("нет.log")));
    EXPECT_TRUE (LogBar::getInstance()->message.startsWith (utf8 ("Не удалось открыть журнал "))) << LogBar::getInstance()->message;
    EXPECT_EQ (page->journalRecords().size(), 2u);
}

// A file is read on a thread of its own: the page shows the progress and
// "Отмена" and the message thread keeps running; cancelled, the chart keeps what
// it showed; read, it shows the file.
TEST_F (ChartsFixture, AFileIsReadOnAThreadWithProgressAndCancel)
{
    makePage (threePlatforms (10));
    std::string text = journalLegendText();
    for (uint32_t r = 0; r < 6000; ++r)
    {
        uint8_t record[536] {};
        const uint32_t time = journalStart + r * 60;
        std::memcpy (record + 512, &time, 4); // little-endian machine
        record[0] = 0x05;
        record[4] = linkPresent;
        const auto grams = static_cast<int32_t> (10000 + r);
        std::memcpy (record + 8, &grams, 4);
        text += journalRecordText (record);
    }
    const zet::test::ScratchFolder scratch ("zet-charts");
    const auto file = juce::File (scratch.path.string()).getChildFile ("big.log");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    // How long the message thread was away between two turns of the loop.
    double longestMs = 0, lastTurn = juce::Time::getMillisecondCounterHiRes();
    const auto turn = [&] {
        const double now = juce::Time::getMillisecondCounterHiRes();
        longestMs = std::max (longestMs, now - lastTurn);
        lastTurn = now;
    };

    ASSERT_TRUE (page->startOpeningJournalFile (file));
    EXPECT_TRUE (page->openProgressBar->isVisible());
    EXPECT_TRUE (page->cancelOpenButton->isVisible());
    EXPECT_FALSE (page->sourceLabel->isVisible());
    EXPECT_FALSE (page->openButton->isEnabled());
    EXPECT_FALSE (page->startOpeningJournalFile (file)) << "one file at a time";
    ASSERT_TRUE (zet::test::pumpUntil ([&] { turn(); return page->openingProgressShown() > 0; }));
    page->cancelOpenButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { turn(); return ! page->openingJournalFile(); }));
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Открытие журнала ") + file.getFullPathName() + utf8 (" отменено"));
    EXPECT_EQ (page->journalRecords().size(), 10u);
    EXPECT_FALSE (page->openProgressBar->isVisible());
    EXPECT_TRUE (page->sourceLabel->isVisible());
    EXPECT_TRUE (page->openButton->isEnabled());

    lastTurn = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (page->startOpeningJournalFile (file));
    ASSERT_TRUE (zet::test::pumpUntil ([&] { turn(); return ! page->openingJournalFile(); }, 60000));
    EXPECT_EQ (page->journalRecords().size(), 6000u);
    EXPECT_EQ (page->sourceLabel->getText(), utf8 ("big.log: 6000 записей"));
    EXPECT_EQ (chart().chosen(), only ({ 0 }));
    EXPECT_FALSE (page->cancelOpenButton->isVisible());
    // A turn takes about 6 ms here under the sanitizers; read on the message thread, the file held it for the whole read.
    EXPECT_LT (longestMs, 150.0);
}

TEST_F (ChartsFixture, PictureIsAPngOfTheChartShown)
{
    makePage (threePlatforms());
    const zet::test::ScratchFolder scratch ("zet-charts");
    const juce::File folder (scratch.path.string());
    page->saveFolder = folder;
    ASSERT_TRUE (page->savePicture());
    ASSERT_TRUE (page->savePicture()); // never over the first
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (files.size(), 2);
    for (const auto& file : files)
    {
        EXPECT_EQ (file.getFileExtension(), ".png");
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << file.getFullPathName();
        // The chart with its heading over it and its legend under it.
        EXPECT_EQ (image.getWidth(), chart().getWidth());
        EXPECT_GT (image.getHeight(), chart().getHeight() + 60);
        const int chartTop = image.getHeight() - chart().getHeight() - 34; // the legend: one row and its margins
        EXPECT_GT (pixelsOf (image.getClippedImage ({ 0, chartTop, image.getWidth(), chart().getHeight() }), ChartView::colourOf (4)), 0);
        const auto legend = image.getClippedImage ({ 0, chartTop + chart().getHeight(), image.getWidth(), 34 });
        for (const std::size_t p : { 0u, 1u, 4u })
            EXPECT_GT (pixelsOf (legend, ChartView::colourOf (p)), 100) << "the legend's swatch of " << platformName (p);
        EXPECT_EQ (pixelsOf (legend, ChartView::colourOf (2)), 0);
        const auto heading = image.getClippedImage ({ 0, 0, image.getWidth(), chartTop });
        EXPECT_GT (pixelsOf (heading, theme::chartLabel), 100) << "the heading's text";
    }
    const auto heading = page->pictureHeading();
    EXPECT_EQ (heading[0], utf8 ("График журнала ТМ"));
    EXPECT_TRUE (heading.contains (page->sourceLabel->getText()));
    EXPECT_TRUE (heading[heading.size() - 2].startsWith (utf8 ("ТМ: "))) << heading[heading.size() - 2];
    EXPECT_TRUE (std::regex_match (heading[heading.size() - 1].toStdString(),
                                   std::regex ("Сохранено: [0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << heading[heading.size() - 1];
    EXPECT_TRUE (LogBar::getInstance()->message.startsWith (utf8 ("График сохранён в файл ") + folder.getFullPathName()))
        << LogBar::getInstance()->message;

    // A folder that is not there: the status bar says why.
    page->saveFolder = folder.getChildFile ("нет");
    EXPECT_FALSE (page->savePicture());
    EXPECT_TRUE (LogBar::getInstance()->message.startsWith (utf8 ("Не удалось записать файл "))) << LogBar::getInstance()->message;
}

TEST_F (ChartsFixture, TableHoldsTheHeaderAndARowPerRecordAndChosenPlatform)
{
    // Enough records for several pieces.
    makePage (threePlatforms (6000));
    page->togglePlatform (1);
    const zet::test::ScratchFolder scratch ("zet-charts");
    const juce::File folder (scratch.path.string());
    page->saveFolder = folder;
    ASSERT_TRUE (page->saveTable());
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileExtension(), ".csv");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (files[0].loadFileAsData (bytes));
    std::string expected = journalCsvHeader();
    for (const auto& record : page->journalRecords())
        expected += journalCsvRows (record, only ({ 0, 4 }));
    ASSERT_EQ (bytes.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (bytes.getData(), expected.data(), expected.size()), 0);
    const std::string asText (static_cast<const char*> (bytes.getData()), bytes.getSize());
    std::size_t lines = 0;
    for (std::size_t at = asText.find ("\r\n"); at != std::string::npos; at = asText.find ("\r\n", at + 2))
        ++lines;
    EXPECT_EQ (lines, 1 + 6000 * 2u);
    EXPECT_TRUE (LogBar::getInstance()->message.startsWith (utf8 ("Таблица сохранена в файл ") + files[0].getFullPathName()))
        << LogBar::getInstance()->message;
}

// The platforms' palette keeps away from the colours the chart draws with: those
// it was made against are the theme's.
TEST (ChartsColours, ThePaletteKnowsTheThemesChartColours)
{
    const auto& own = chartOwnColours();
    for (const auto& colour : { theme::chartBackground, theme::chartBand, theme::chartControl, theme::chartTemperature,
                                theme::chartDeviationMark, theme::chartGrid, theme::chartLabel })
        EXPECT_NE (std::find (own.begin(), own.end(), colour.getARGB() & 0xffffffu), own.end()) << colour.toDisplayString (false);
    EXPECT_EQ (own.size(), 7u);
}

// Nothing to save is said so, and no file is written: a chart without data or
// without a platform chosen, a table of no records or no platform.
TEST_F (ChartsFixture, AnEmptyPictureOrTableIsRefusedWithAWord)
{
    const zet::test::ScratchFolder scratch ("zet-charts");
    const juce::File folder (scratch.path.string());
    makePage ({});
    page->saveFolder = folder;
    EXPECT_FALSE (page->savePicture());
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("График не сохранён: на нём нет данных"));
    EXPECT_FALSE (page->saveTable());
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Таблица не сохранена: в журнале нет записей"));

    makePage (threePlatforms (10));
    page->saveFolder = folder;
    page->choosePlatforms (only ({}));
    EXPECT_FALSE (page->savePicture());
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("График не сохранён: не выбрана ни одна площадка"));
    EXPECT_FALSE (page->saveTable());
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Таблица не сохранена: не выбрана ни одна площадка"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    page->choosePlatforms (only ({ 1 }));
    EXPECT_TRUE (page->savePicture());
    EXPECT_TRUE (page->saveTable());
}

// The pointer shows every platform chosen, in as many columns as it needs, and
// each mass to the gram: 20 000,001 kg is no float's 20 000,002.
TEST_F (ChartsFixture, PointerShowsEveryPlatformToTheGram)
{
    std::vector<std::size_t> all (platformCount);
    for (std::size_t p = 0; p < platformCount; ++p)
        all[p] = p;
    makePage (makeJournal (120, all, [] (std::size_t, std::size_t p) { return Reading { 20'000'001 + static_cast<int32_t> (p) }; }));
    std::array<bool, platformCount> every {};
    every.fill (true);
    page->choosePlatforms (every);
    chart().mouseMove (mouseAt (chart(), { chart().plotArea().getCentreX(), 100 }));
    const auto text = chart().pointerText();
    for (std::size_t p = 0; p < platformCount; ++p)
        EXPECT_TRUE (text.contains (utf8 (platformName (p)) + ": " + "20000," + juce::String (static_cast<int> (1 + p)).paddedLeft ('0', 3) + utf8 (" кг")))
            << platformName (p) << "\n"
            << text;
    EXPECT_FALSE (text.contains (utf8 ("…")));
    const auto picture = pictureOf (chart());
    EXPECT_GT (pixelsOf (picture, juce::Colours::white), 200) << "the box's text is drawn";
}
