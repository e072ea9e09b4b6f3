#pragma once

#include "app/PageRegistry.h"
#include "app/Workplace.h"
#include "history/CommissioningReport.h"
#include "history/HistoryBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class Settings;

// The small dialog before a commissioning report: customer, site, installation,
// the terminal's serial number and the engineer. The site box offers the sites
// reports were made for; choosing one fills in what was typed for it last time.
class ReportPartiesForm : public juce::Component, private juce::ComboBox::Listener
{
public:
    ReportPartiesForm (const report::SiteMemory& memory, std::function<void (const report::Parties&)> onAccept);

    void paint (juce::Graphics& g) override;
    void resized() override;

    report::Parties parties() const;

    std::unique_ptr<juce::TextEditor> customerEditor, installationEditor, serialEditor, engineerEditor;
    std::unique_ptr<juce::ComboBox> siteBox;
    std::unique_ptr<juce::TextButton> acceptButton, cancelButton;

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void show (const report::Parties& parties);

    report::SiteMemory memory;
    std::function<void (const report::Parties&)> accepted;
};

// The history page: the changes sent to the terminal, newest first, with their
// outcome in colour, filtered by days, platform and command, the details of the
// entry chosen, and the commissioning report of the days chosen. It reads the
// month files when it opens, when the filter changes and when the session has
// written a line, and never more entries than it shows.
class History : public juce::Component,
                public juce::TableListBoxModel,
                public RoutedFrameListener,
                private juce::ComboBox::Listener,
                private juce::TextEditor::Listener
{
public:
    // What the page keeps in the workplace: its filter as the fields hold it.
    struct Kept : Workplace::Kept
    {
        explicit Kept (Settings&) {}
        juce::String fromText, toText;
        int platformId = 1, commandId = 1; // the boxes' items: all platforms, all commands
        std::size_t limit = 0;             // none kept yet
    };

    // A page with a filter of its own (the tests'), or with the one the workplace keeps.
    explicit History (Settings& session);
    explicit History (Workplace& workplace);
    ~History() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    // Reads the history again with the filter of the fields; false (the status bar
    // says why) when a day field holds no day.
    bool refresh();
    // Writes the commissioning report of the days chosen into a new file; false when it could not.
    // `note` follows the status bar's message of the save (what else went wrong before it).
    bool saveReport (const juce::String& note = {});
    // "Протокол наладки…": the parties' dialog; its "Сохранить протокол" remembers
    // them for their site and writes the report. The dialog, while it is open.
    void askForParties();
    ReportPartiesForm* partiesForm() const;

    const history::Page& shown() const { return page; }

    // Where the history is read from; by default the session's store's folder.
    juce::File historyFolder;
    // Where the report goes; none: the user's files folder.
    juce::File saveFolder;
    // Asked after a report was written: by default a dialog that opens it in the browser.
    std::function<void (const juce::File& report)> offerToOpen;
    // The parties of the next report, and where the parties of every site are kept
    // (by default report-sites.json in the settings folder).
    report::Parties parties;
    juce::File siteMemoryFile;

    std::unique_ptr<juce::TextEditor> fromEditor, toEditor;
    std::unique_ptr<juce::ComboBox> platformBox, commandBox;
    std::unique_ptr<juce::TextButton> moreButton, reportButton;
    std::unique_ptr<juce::Label> summaryLabel;
    std::unique_ptr<juce::TableListBox> table;
    std::unique_ptr<juce::TextEditor> details;

private:
    History (Settings& session, std::shared_ptr<Kept> keptState);
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    // The history page takes no routed journal records: they are let go at once.
    // The status images go to the session's image intake.
    void journalRecordRouted() override;

    bool readFilter (history::Filter& filter) const;
    std::string folder() const;
    void showSummary();

    Settings& session;
    std::shared_ptr<Kept> kept;
    juce::Component::SafePointer<juce::DialogWindow> partiesWindow;
    history::Page page;
    std::size_t limit; // entries shown at most; grows with "Показать ещё"

    JUCE_DECLARE_NON_COPYABLE (History)
};
