#pragma once

#include "app/Workplace.h"
#include "models/LinkHealthLogic.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <deque>
#include <memory>

class Settings;

// The link page: the chosen port and its state, the rates of the line and their
// history, the link's counters, and a monitor of the last frames in both
// directions with their decoded fields. A timer on the message thread has the
// session's image intake take the images still on its ring, takes the journal
// records the frame dispatcher stores (this page is their consumer while it is
// shown) and refreshes only what changed.
class LinkHealth : public juce::Component,
                   public juce::ListBoxModel,
                   private juce::Timer,
                   private juce::ComboBox::Listener
{
public:
    // What the page keeps in the workplace: the rates of the line, which go on
    // being taken while the page is away, so that its graph shows the last minutes.
    struct Kept : Workplace::Kept
    {
        explicit Kept (Settings& session);
        void linkCycle() override;
        const LinkStats& stats;
        LinkRates rates;
        bool pageShown = false; // the page's own refresh takes the rates then
    };

    // A page with rates of its own (the tests'), or with those the workplace keeps.
    explicit LinkHealth (Settings& session);
    explicit LinkHealth (Workplace& workplace);
    ~LinkHealth() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    // One refresh; the timer runs it every refreshPeriodMs.
    void refresh();

    // Writes the frames shown into a new file in the save folder; the status bar tells the outcome.
    bool saveShownFrames();

    // The frames the monitor shows (the filter applied), oldest first.
    const std::deque<uint64_t>& shownFrames() const { return shown; }
    // The frame types the filter lets through: -1 all, else one packet type.
    int filterType() const;
    const LinkRates& rates() const { return lineRates; }

    static constexpr int refreshPeriodMs = 100;
    static constexpr int rowHeight = 16;

    // A small graph of images per second (line) and errors per second (bars) over the history.
    class HistoryGraph : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        const LinkRates* rates = nullptr;
    };

    Settings& session;
    juce::File saveFolder; // where saves go; none: the user's files folder, chosen at each save

    std::unique_ptr<juce::GroupComponent> portGroup, rateGroup, countersGroup, monitorGroup;
    std::unique_ptr<juce::Label> portLabel, stateLabel, lastImageLabel, rateLabel;
    std::unique_ptr<juce::Label> troubleLabel; // why the link is down, under the port's state (else latencyAdvice)
    std::unique_ptr<juce::Label> receivedLabel, sentLabel, commandsLabel;
    std::unique_ptr<HistoryGraph> graph;
    std::unique_ptr<juce::TextButton> resetButton, pauseButton, saveButton;
    std::unique_ptr<juce::ComboBox> filterBox, platformBox;
    std::unique_ptr<juce::Label> frameCountLabel;
    std::unique_ptr<juce::ListBox> frameList;
    std::unique_ptr<juce::TextEditor> detailEditor;

private:
    LinkHealth (Settings& session, std::shared_ptr<Kept> keptState);
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void takePayloads();
    void showPort();
    void showCounters (const LinkStats& stats, uint32_t nowMs);
    void takeNewFrames (const FrameLog& log);
    void refilter();
    void showDetail();
    void setPaused (bool paused);

    std::shared_ptr<Kept> kept;
    LinkRates& lineRates;
    std::deque<uint64_t> shown;
    uint64_t scannedUpTo = 0;
    uint64_t selectedSequence = UINT64_MAX;
    uint16_t shownPortNumber = UINT16_MAX;
    int shownPortState = -1;
    juce::String latencyAdvice; // of the adapter behind shownPortNumber, read when it changed

    JUCE_DECLARE_NON_COPYABLE (LinkHealth)
};
