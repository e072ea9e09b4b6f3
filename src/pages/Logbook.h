#pragma once

#include "app/PageRegistry.h"
#include "app/PeriodicWorker.h"
#include "link/ImageIntake.h"
#include "models/JournalRead.h"
#include "models/JournalReadMarks.h"
#include "wire/Protocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

// The Logbook page: shows how many records the terminal's journal holds, reads
// a range of them into a dated text file (the read itself is JournalRead's: the
// page starts it, steps it after each drain and in each pass and shows its progress), clears the
// journal and sets its logging interval and mass-change threshold. "Только
// новые" reads what the terminal added since the last read from it (the marks
// are JournalReadMarks'), "Остановить" ends a read, and a label under the bar
// says how far the read is. The page's
// thread ("logbook") has all receiving done on the message thread, which also
// does all clicking.
class Logbook : public juce::Component,
                public PeriodicWorker,
                public RoutedFrameListener,
                public UnfinishedWork
{
public:
    explicit Logbook (Settings& session);
    ~Logbook() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // After a drain that routed a record, or any drain while the read follows the
    // line: the read takes what came and sends its next request here and now.
    void journalRecordRouted() override;
    // Wake the page's thread: the image is taken in the pass running now or the next one.
    void statusImageRouted() override { notify(); }

    bool sendToDevice (packetType type, uint16_t value);

    // A journal read under way is asked about before the program closes.
    juce::String whatClosingLoses() const override;

    // One pass of the page's thread; the caller is on the message thread.
    void runPass();

    static constexpr int passPeriodMs = 10;

    Settings& session;
    uint16_t recordCount = 0;
    JournalRead journalRead;  // its reading() is also asked by the page's thread: a pass has work while reading
    ImageReader statusImages; // what the page has seen of the session's image intake

    std::unique_ptr<juce::GroupComponent> journalGroup;
    std::unique_ptr<juce::GroupComponent> settingsGroup;
    std::unique_ptr<juce::TextButton> readButton;
    std::unique_ptr<juce::TextButton> clearButton;
    std::unique_ptr<juce::Label> intervalLabel;
    std::unique_ptr<juce::Label> thresholdLabel;
    std::unique_ptr<juce::TextButton> applyButton;
    std::unique_ptr<juce::Slider> progressSlider;
    std::unique_ptr<juce::Label> fromLabel;
    std::unique_ptr<juce::Label> toLabel;
    std::unique_ptr<juce::Slider> thresholdSlider;
    std::unique_ptr<juce::Slider> intervalSlider;
    std::unique_ptr<juce::Slider> fromSlider;
    std::unique_ptr<juce::Slider> toSlider;
    std::unique_ptr<juce::TextButton> newRecordsButton; // "Только новые"
    std::unique_ptr<juce::TextButton> stopButton;       // "Остановить"
    std::unique_ptr<juce::Label> progressLabel;         // "N из M, осталось ≈ T"

    // Where each terminal's last read ended, in the user's settings folder.
    JournalReadMarks marks { JournalReadMarks::defaultPath() };

private:
    void periodicWork() override { runPass(); }
    int msUntilWork() override;
    void startRead();
    void readNewRecords();
    void readWholeJournal();
    void beginRead (const JournalRead::News& news);
    void offerWholeJournal();
    void rememberWhereTheReadEnded (juce::String& statusText);
    TerminalIdentity terminalNow();
    void clearJournal();
    void showRead (const JournalRead::News& news);
    void takeConfigurationImages();

    TerminalIdentity readTerminal; // the terminal the read under way reads from

    JUCE_DECLARE_NON_COPYABLE (Logbook)
};
