#pragma once

#include "app/PageRegistry.h"
#include "app/PeriodicWorker.h"
#include "app/Workplace.h"
#include "models/ChartLogic.h"
#include "models/ChartSources.h"
#include "pages/ChartView.h"
#include "wire/JournalValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class Settings;

// The charts page: a switch between the journal chart (the records of the last
// journal read, or of an export file the user opens: JournalChartData) and the
// live chart (the current masses the session samples from the status images:
// LiveChartSource), a list of the 32 platforms to choose from, and the chart
// shown saved as a picture or, for the journal, as a table for spreadsheets. The
// live chart repaints when the session has taken a sample, and only while it is
// shown. An export file is read on a thread of its own (JournalFileOpening); the
// page's thread ("charts") rests but while a file is being read, and then has its
// progress shown and the journal read taken over on the message thread.
class Charts : public juce::Component,
               public juce::ListBoxModel,
               public RoutedFrameListener,
               private PeriodicWorker
{
public:
    // A page with models of its own (the tests'), or with those the workplace keeps.
    explicit Charts (Settings& session);
    explicit Charts (Workplace& workplace);
    ~Charts() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

    enum class View
    {
        journal,
        live
    };
    void showView (View view);
    View shownView() const { return view; }

    // What the page keeps in the workplace: the journal shown (the last read or a
    // file opened) and its range, the live chart's samples and span, and the
    // platforms chosen on each.
    struct Kept : Workplace::Kept
    {
        explicit Kept (Settings& session);
        View view = View::journal;
        JournalChartData journalData;
        uint64_t readNumber; // the session's lastJournalReadNumber journalData has seen: a later read replaces it
        LiveChartSource liveSource;
        std::array<bool, platformCount> journalChosen {}, liveChosen {};
        bool shownBefore = false; // a page has shown it: the choices and the range are the user's
        TimeRange journalRange;
        bool temperatureShown = false;
    };

    // Reads a journal export file into the journal chart at once, on the message
    // thread; false (the status bar says why) when it cannot be read.
    bool openJournalFile (const juce::File& file);
    // Starts reading a journal export file on its own thread: the progress and
    // "Отмена" show until it is read, then the chart shows it. false while another is read.
    bool startOpeningJournalFile (const juce::File& file);
    bool openingJournalFile() const { return journalOpening.reading(); }
    // What the progress bar shows, 0 to 1.
    double openingProgressShown() const { return openingProgress; }
    void cancelOpeningJournalFile();
    // Switches one platform of the chart shown on or off.
    void togglePlatform (std::size_t platform);
    void choosePlatforms (const std::array<bool, platformCount>& chosen);
    // The live chart's span: 1, 10 or 60 minutes.
    void setLiveMinutes (int minutes);

    // Save the chart shown as a PNG picture, the journal's chosen platforms as CSV,
    // each into a new file in `saveFolder`; the status bar names the file or says why not.
    // A chart with nothing on it, or a table without rows, is refused with a word
    // on the status bar instead of being saved.
    bool savePicture();
    bool saveTable();
    // The picture a save writes: over the chart its title, the terminal and the
    // time it was saved; under it the legend of the platforms drawn.
    juce::Image pictureToSave();
    // The lines over the chart in that picture.
    juce::StringArray pictureHeading();

    // The records the journal chart shows.
    const CompactJournal& journalRecords() const { return journalData.records(); }
    ChartView& shownChart() { return view == View::journal ? *journalChart : *liveChart; }

    // Where saves go; none: the user's files folder, chosen at each save.
    juce::File saveFolder;

    std::unique_ptr<juce::TextButton> journalViewButton, liveViewButton;
    std::unique_ptr<juce::TextButton> openButton, allButton, noneButton, resetZoomButton, panLeftButton, panRightButton;
    std::unique_ptr<juce::TextButton> savePictureButton, saveTableButton, cancelOpenButton;
    std::unique_ptr<juce::ProgressBar> openProgressBar;
    std::unique_ptr<juce::ToggleButton> temperatureToggle;
    std::unique_ptr<juce::ComboBox> liveSpanBox;
    std::unique_ptr<juce::Label> sourceLabel;
    std::unique_ptr<juce::ListBox> platformList;
    std::unique_ptr<ChartView> journalChart, liveChart;

    // How often the page looks at a file being read: the progress moves on and the
    // read is taken over within this time.
    static constexpr int openingPeriodMs = 50;

private:
    Charts (Settings& session, std::shared_ptr<Kept> keptState);
    void restoreKept();
    bool takeJournalFile (JournalChartData::FileRead read);
    void periodicWork() override;
    int msUntilWork() override { return journalOpening.reading() ? 0 : restUntilWoken; }
    void showOpening (bool opening);

    // While this page is shown no other page takes the routed journal records: they
    // are let go as soon as they are routed, so the ring never runs full and drops
    // frames. The status images go to the session's image intake.
    void journalRecordRouted() override;

    void showJournal();
    void liveSampleTaken();
    std::array<bool, platformCount>& chosenOfView();
    void chosenChanged();
    void panJournal (int direction);
    void askForJournalFile();

    Settings& session;
    std::shared_ptr<Kept> kept;
    View& view;

    JournalChartData& journalData;
    JournalFileOpening journalOpening;
    double openingProgress = 0; // what the progress bar shows
    LiveChartSource& liveSource;
    std::array<bool, platformCount>& journalChosen;
    std::array<bool, platformCount>& liveChosen;

    JUCE_DECLARE_NON_COPYABLE (Charts)
};
