/*
 * Shows the change history stored in month files as a filtered table and writes a commissioning
 * report for the chosen days. The fields are turned into a filter, history::browse reads a page of
 * records with it, and the table, the details text and the summary line are drawn from that one
 * page. Refreshing starts from the constructor, the filter fields, the button for more entries and
 * the session's callback after a written line. The report goes another way: a dialog collects the
 * parties, its callback stores them in the site memory file, and saveReport reads the history
 * again for the chosen days. The filter outlives the page in a shared Kept object, filled by the
 * destructor.
 */
#include "pages/History.h"

#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "app/Main.h"
#include "app/Theme.h"
#include "core/TimeText.h"
#include "core/Utf8.h"
#include "link/Setting.h"
#include "history/CommissioningReport.h"
#include "history/HistoryTexts.h"
#include "pages/SavedFiles.h"
#include "platform/SettingsFolder.h"
#include "wire/TerminalClock.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

using zet::utf8;

static ProgComponentType<History> historyPage (juce::String::fromUTF8 ("5 История"));

namespace
{
// The step of the limit: a page starts with 200 entries, a press of the button for more makes it
// 400, then 600, and a changed filter puts it back to 200.
constexpr std::size_t entriesAtATime = 200;
constexpr int rowHeight = 20;

// Column ids start at 1 because JUCE reserves 0 for no column. paintCell switches on them, so they
// must stay the ids given to addColumn.
enum Column
{
    timeColumn = 1,
    commandColumn,
    platformsColumn,
    sentColumn,
    outcomeColumn,
    whoColumn
};

// Ten characters are just enough for a day such as 01.02.2024. The restriction lets through digits
// and dots in a wrong order too; readFilter does the real check.
std::unique_ptr<juce::TextEditor> makeDayEditor()
{
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setTextToShowWhenEmpty (utf8 ("дд.мм.гггг"), theme::hintText);
    editor->setInputRestrictions (10, "0123456789.");
    return editor;
}

} // namespace

// This Kept belongs to the one page, so the filter is gone together with it.
History::History (Settings& sessionToUse) : History (sessionToUse, std::make_shared<Kept> (sessionToUse)) {}

History::History (Workplace& workplace) : History (workplace.session, workplace.keep<Kept>()) {}

// A fresh Kept has limit 0, so std::max gives 200; a kept 600 stays 600. The limit is read through
// the member kept, since keptState has been moved from by then, and this relies on kept being
// declared before limit.
History::History (Settings& sessionToUse, std::shared_ptr<Kept> keptState)
    : session (sessionToUse), kept (std::move (keptState)), limit (std::max (entriesAtATime, kept->limit))
{
    using theme::place;
    place (*this, fromEditor, makeDayEditor());
    place (*this, toEditor, makeDayEditor());
    for (auto* editor : { fromEditor.get(), toEditor.get() })
        editor->addListener (this);

    place (*this, platformBox, std::make_unique<juce::ComboBox>());
    platformBox->addItem (utf8 ("Все площадки"), 1);
    // Item ids are the platform number plus one, as 1 is taken by the item for all platforms and
    // JUCE keeps 0 for no selection. Platform 7 has id 8, and readFilter subtracts the one again.
    for (int platform = 1; platform <= 32; ++platform)
        platformBox->addItem (utf8 ("ВП ") + juce::String (platform).paddedLeft ('0', 2), platform + 1);
    platformBox->setSelectedId (1, juce::dontSendNotification);

    place (*this, commandBox, std::make_unique<juce::ComboBox>());
    commandBox->addItem (utf8 ("Все команды"), 1);
    // Command ids run from 2 in the order of history::commandNames(). readFilter turns an id back
    // into an index of that list, so both must see the same order.
    int id = 2;
    for (const auto& name : history::commandNames())
        commandBox->addItem (utf8 (history::commandTitle (name)), id++);
    commandBox->setSelectedId (1, juce::dontSendNotification);
    for (auto* box : { platformBox.get(), commandBox.get() })
        box->addListener (this);

    place (*this, moreButton, theme::makeButton (utf8 ("Показать ещё")));
    moreButton->onClick = [this] {
        limit += entriesAtATime;
        refresh();
    };
    place (*this, reportButton, theme::makeButton (utf8 ("Протокол наладки…")));
    reportButton->onClick = [this] { askForParties(); };
    // The parties start from the remembered ones, so saveReport has them even when the dialog was
    // not opened on this page.
    siteMemoryFile = juce::File (utf8 (report::siteMemoryPath (zet::userSettingsFolder())));
    parties = report::loadSiteMemory (siteMemoryFile.getFullPathName().toStdString()).partiesOf();

    place (*this, summaryLabel, theme::makeSummaryLabel());

    place (*this, table, std::make_unique<juce::TableListBox> (juce::String(), this));
    table->setRowHeight (rowHeight);
    auto& header = table->getHeader();
    const auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn (utf8 ("Время"), timeColumn, 122, 60, -1, columnFlags);
    header.addColumn (utf8 ("Команда"), commandColumn, 158, 60, -1, columnFlags);
    header.addColumn (utf8 ("ВП"), platformsColumn, 36, 30, -1, columnFlags);
    header.addColumn (utf8 ("Отправлено"), sentColumn, 204, 60, -1, columnFlags);
    header.addColumn (utf8 ("Результат"), outcomeColumn, 112, 60, -1, columnFlags);
    header.addColumn (utf8 ("Кто"), whoColumn, 66, 40, -1, columnFlags);

    place (*this, details, theme::makeReadOnlyText());

    // A default that the owner of the page can replace; saveReport skips the question when the
    // function is empty.
    offerToOpen = [] (const juce::File& report) {
        if (Alert (utf8 ("Протокол наладки."), utf8 ("Открыть протокол в браузере? Его можно напечатать или сохранить в PDF.")))
            juce::URL (report).launchInDefaultBrowser();
    };

    // The filter an earlier page had.
    fromEditor->setText (kept->fromText, juce::dontSendNotification);
    toEditor->setText (kept->toText, juce::dontSendNotification);
    // Set silently: a notification would run comboBoxChanged, which drops the restored limit to
    // 200 and reads the history with the filter half restored.
    platformBox->setSelectedId (kept->platformId, juce::dontSendNotification);
    commandBox->setSelectedId (kept->commandId, juce::dontSendNotification);

    // setSize calls resized(), which uses the child components without checking them, so they must
    // exist by now.
    setSize (716, 569);
    refresh();
    // Lines written while the page is shown appear at once.
    session.onHistoryWritten = [this] { refresh(); };
}

History::~History()
{
    // The dialog's callback captures this page, so an open dialog has to go first. A dialog
    // already closed and deleted has left the SafePointer null, which rules out a second delete.
    if (partiesWindow != nullptr)
        delete partiesWindow.getComponent();
    // The callback set by the constructor captures this page and must not stay in the session
    // after it.
    session.onHistoryWritten = nullptr;
    // The days are kept as typed text, so even an unfinished day comes back in the field as it was
    // left.
    kept->fromText = fromEditor->getText();
    kept->toText = toEditor->getText();
    kept->platformId = platformBox->getSelectedId();
    kept->commandId = commandBox->getSelectedId();
    kept->limit = limit;
    // Members are destroyed in reverse order, page before table. Without a model the table cannot
    // ask for rows that are already gone.
    table->setModel (nullptr);
}

void History::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);
    g.setColour (theme::textColour);
    g.setFont (theme::font (13.0f));
    // These two captions are painted, not components. Their places fit the gaps resized() leaves
    // before the day fields, at 0 to 14 and 108 to 130, and must move with them.
    g.drawText (utf8 ("С"), 0, 4, 14, 24, juce::Justification::centredRight);
    g.drawText (utf8 ("по"), 108, 4, 22, 24, juce::Justification::centredRight);
}

void History::resized()
{
    fromEditor->setBounds (18, 4, 86, 24);
    toEditor->setBounds (134, 4, 86, 24);
    platformBox->setBounds (228, 4, 116, 24);
    commandBox->setBounds (350, 4, 186, 24);
    reportButton->setBounds (getWidth() - 170, 4, 170, 24);
    summaryLabel->setBounds (0, 32, getWidth() - 130, 20);
    moreButton->setBounds (getWidth() - 120, 32, 120, 20);
    // The table takes the height left over. At 569 it gets 569 - 56 - 150 - 4 = 359, ends at 415,
    // and the details begin at 419 after a gap of 4.
    const int detailsHeight = 150;
    table->setBounds (0, 56, getWidth(), getHeight() - 56 - detailsHeight - 4);
    details->setBounds (0, getHeight() - detailsHeight, getWidth(), detailsHeight);
}

// ---------------------------------------------------------------------------

std::string History::folder() const
{
    // A default juce::File means that no folder was set. A folder set here wins over the session's
    // store, and with neither the default folder is read.
    if (historyFolder != juce::File())
        return historyFolder.getFullPathName().toStdString();
    return session.historyStore != nullptr ? session.historyStore->folder() : history::Store::defaultFolder();
}

bool History::readFilter (history::Filter& filter) const
{
    // When the second day fails, the first may already be in the filter, so the filter must not be
    // used after false. Both callers return at once.
    if (! history::parseDayText (fromEditor->getText().toStdString(), filter.from)
        || ! history::parseDayText (toEditor->getText().toStdString(), filter.to))
        return false;
    // Id 1 becomes 0, which passes() takes as no restriction on the platform; id 8 becomes
    // platform 7.
    filter.platform = platformBox->getSelectedId() - 1;
    // Id 1 gives -1 and so an empty command, which lets every command through. Id 2 gives index 0,
    // the first name in the list.
    const int command = commandBox->getSelectedId() - 2;
    filter.command = command >= 0 ? history::commandNames()[static_cast<std::size_t> (command)] : "";
    return true;
}

bool History::refresh()
{
    history::Filter filter;
    if (! readFilter (filter))
    {
        // The previous page and its summary stay on show while a day field cannot be read.
        showOnStatusBar (utf8 (history::badDayText()));
        return false;
    }
    const int selected = table->getSelectedRow();
    // browse reads whole months, newest first, until it holds more than the limit. With a limit of
    // 200 and months of 150 and 100 passing records it stops at 250, keeps 200 and sets more.
    page = history::browse (folder(), filter, limit);
    table->updateContent();
    table->repaint();
    // The selection is a row number, which a shorter page may not reach: row 7 is dropped when 3
    // records remain. No selection is -1 and passes by.
    if (selected >= static_cast<int> (page.records.size()))
        table->deselectAllRows();
    // Called by hand because the same row number may now hold another record, a change the table
    // itself does not report.
    selectedRowsChanged (table->getSelectedRow());
    showSummary();
    return true;
}

void History::showSummary()
{
    juce::String text = page.records.empty() ? utf8 ("Записей нет")
                                             : utf8 ("Показано записей: ") + juce::String (static_cast<juce::int64> (page.records.size()));
    if (page.more)
        text << utf8 (" (есть ещё)");
    // Counts the month files read for this page, so the number can grow when a larger limit
    // reaches older months.
    if (page.damagedLines != 0)
        text << utf8 (", пропущено строк: ") << juce::String (static_cast<juce::int64> (page.damagedLines));
    // These texts already carry the path and the reason, as browse puts them together.
    for (const auto& unreadable : page.unreadable)
        text << utf8 ("; не прочитан ") << utf8 (unreadable);
    summaryLabel->setText (text, juce::dontSendNotification);
    moreButton->setEnabled (page.more);
}

// ---------------------------------------------------------------------------
// The table

int History::getNumRows()
{
    return static_cast<int> (page.records.size());
}

void History::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll (selected ? theme::selectedRow : juce::Colours::white);
}

void History::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // refresh() replaces page before the table renews its row count, so the row number is checked
    // against the records themselves.
    if (row < 0 || row >= getNumRows())
        return;
    const auto& record = page.records[static_cast<std::size_t> (row)];
    const auto& entry = record.entry;
    juce::String text;
    g.setColour (juce::Colours::black);
    switch (column)
    {
        case timeColumn: text = utf8 (history::entryTimeText (entry.time)); break;
        case commandColumn: text = utf8 (history::commandTitle (entry.command)); break;
        case platformsColumn: text = utf8 (history::platformsText (entry)); break;
        case sentColumn: text = utf8 (history::valuesText (entry.sent)); break;
        case outcomeColumn:
        {
            const auto outcome = history::outcomeOf (record);
            // Replaces the black set above for this one column; the colour must be chosen before
            // the drawText at the end.
            g.setColour (theme::outcomeColour (outcome));
            text = utf8 (history::outcomeTextOf (record));
            break;
        }
        case whoColumn: text = utf8 (entry.account); break;
        default: break;
    }
    g.setFont (theme::font (12.5f));
    g.drawText (text, 3, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void History::selectedRowsChanged (int lastRowSelected)
{
    // Also reached from refresh() with -1 when nothing is selected; the details then show the
    // hint.
    const bool valid = lastRowSelected >= 0 && lastRowSelected < getNumRows();
    details->setText (valid ? utf8 (history::detailsText (page.records[static_cast<std::size_t> (lastRowSelected)]))
                            : utf8 ("Выберите запись, чтобы увидеть подробности."),
                      juce::dontSendNotification);
}

// ---------------------------------------------------------------------------

bool History::saveReport (const juce::String& note)
{
    history::Filter period;
    if (! readFilter (period))
    {
        showOnStatusBar (utf8 (history::badDayText()) + (note.isEmpty() ? juce::String() : ". " + note));
        return false;
    }

    report::Facts facts;
    facts.configuratorVersion = weightPlatformApp::applicationVersion().toStdString();
    facts.computer = juce::SystemStats::getComputerName().toStdString();
    facts.account = juce::SystemStats::getLogonName().toStdString();
    facts.parties = parties;
    facts.createdAt = zet::dayAndTimeText (juce::Time::getCurrentTime()).toStdString();
    facts.comPort = session.comPortNumber;
    facts.device = session.chosenPortAdapter();
    facts.image = session.lastValidImage();
    // The history is read from the folder again and not taken from page, so the limit on shown
    // entries does not shorten the report.
    report::readHistoryFacts (facts, folder(), period);

    const auto path = saveDatedFile (saveFolder, ".html", report::commissioningReportHtml (facts),
                                     utf8 ("Протокол наладки сохранён в файл "), note);
    if (! path)
        return false;
    // The result is true once the file is written, whatever the user answers here.
    if (offerToOpen)
        offerToOpen (juce::File (utf8 (*path)));
    return true;
}

void History::askForParties()
{
    // One dialog at a time: a second press brings the open one forward with what has been typed in
    // it.
    if (partiesWindow != nullptr)
    {
        partiesWindow->toFront (true);
        return;
    }
    const auto path = siteMemoryFile.getFullPathName().toStdString();
    auto memory = report::loadSiteMemory (path);
    // parties can be set from outside and name a site the file lacks. It is added to this copy,
    // which goes to the form; the file is not written before the report is accepted.
    if (memory.sites.count (parties.site) == 0 && ! parties.site.empty())
        memory.remember (parties);
    memory.lastSite = parties.site;
    auto form = std::make_unique<ReportPartiesForm> (memory, [this, path] (const report::Parties& typed) {
        // Hidden, the dialog leaves the modal state and is deleted after this call returns.
        if (partiesWindow != nullptr)
            partiesWindow->setVisible (false);
        // Must come before saveReport, which copies these parties into the report.
        parties = typed;
        // Read anew, because the file may have changed while the dialog was open and saving the
        // older copy would undo that. The name hides the page's own kept inside this callback.
        auto kept = report::loadSiteMemory (path);
        kept.remember (typed);
        std::string failure;
        // Said with the report's own message, which would at once cover a message of its own.
        const bool remembered = report::saveSiteMemory (path, kept, failure);
        // A failure to remember the site does not stop the report; it travels along as the note.
        saveReport (remembered ? juce::String() : utf8 ("Данные объекта не запомнены: ") + utf8 (failure));
    });
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = utf8 ("Протокол наладки");
    // The dialog owns the form from here on and deletes it with itself.
    options.content.setOwned (form.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // Returns at once, with the dialog still open; the rest happens in the callback above. The
    // SafePointer turns null when the window is deleted.
    partiesWindow = options.launchAsync();
}

ReportPartiesForm* History::partiesForm() const
{
    // Null without a dialog. A dialog just hidden still counts until its deletion.
    return partiesWindow != nullptr ? dynamic_cast<ReportPartiesForm*> (partiesWindow->getContentComponent()) : nullptr;
}

// ---------------------------------------------------------------------------

namespace
{
// The order must match the field list in resized(), since caption and field meet only by row
// number. The count of 5 is repeated in paint() and in the form's height.
const char* const partyLabels[] = { "Заказчик", "Объект", "Установка", "Заводской номер ТМ", "Наладку выполнил" };
constexpr int formLabelWidth = 150, formRowHeight = 28;
} // namespace

// The memory is copied into the form, so later changes of the file do not show in an open dialog.
ReportPartiesForm::ReportPartiesForm (const report::SiteMemory& memoryToUse, std::function<void (const report::Parties&)> onAccept)
    : memory (memoryToUse), accepted (std::move (onAccept))
{
    using theme::place;
    place (*this, customerEditor, std::make_unique<juce::TextEditor>());
    place (*this, siteBox, std::make_unique<juce::ComboBox>());
    siteBox->setEditableText (true);
    // JUCE takes neither id 0 nor an empty item text, hence the start at 1 and the skipped empty
    // site. The ids are not read again, as parties() uses the box's text.
    int id = 1;
    for (const auto& [site, kept] : memory.sites)
        if (! site.empty())
            siteBox->addItem (utf8 (site), id++);
    siteBox->addListener (this);
    place (*this, installationEditor, std::make_unique<juce::TextEditor>());
    place (*this, serialEditor, std::make_unique<juce::TextEditor>());
    place (*this, engineerEditor, std::make_unique<juce::TextEditor>());
    place (*this, acceptButton, theme::makeButton (utf8 ("Сохранить протокол")));
    place (*this, cancelButton, theme::makeButton (utf8 ("Отмена")));
    acceptButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    acceptButton->onClick = [this] {
        if (accepted)
            accepted (parties());
    };
    // The form has no pointer to its window and looks for it among its parents. The accept
    // callback is not called, so the page's parties and the file stay as they were.
    cancelButton->onClick = [this] {
        // Hidden, the dialog leaves the modal state and is deleted after this call returns.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->setVisible (false);
    };
    show (memory.partiesOf());
    // The height is 5 * 28 + 56 = 196: the last field ends at 148 and the buttons start at 160.
    setSize (480, 5 * formRowHeight + 56);
}

void ReportPartiesForm::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);
    g.setColour (theme::textColour);
    g.setFont (theme::font (14.0f));
    for (int row = 0; row < 5; ++row)
        g.drawText (utf8 (partyLabels[row]), 12, 12 + row * formRowHeight, formLabelWidth - 8, 24, juce::Justification::centredLeft);
}

void ReportPartiesForm::resized()
{
    const int width = getWidth() - formLabelWidth - 12;
    int row = 0;
    // The rows start at 12, 40, 68, 96 and 124, the same steps paint() uses for the captions.
    for (auto* field : std::initializer_list<juce::Component*> { customerEditor.get(), siteBox.get(), installationEditor.get(),
                                                                 serialEditor.get(), engineerEditor.get() })
        field->setBounds (formLabelWidth, 12 + formRowHeight * row++, width, 24);
    cancelButton->setBounds (getWidth() - 12 - 90, getHeight() - 36, 90, 24);
    acceptButton->setBounds (cancelButton->getX() - 8 - 150, getHeight() - 36, 150, 24);
}

report::Parties ReportPartiesForm::parties() const
{
    const auto text = [] (const juce::String& typed) { return typed.trim().toStdString(); };
    // Filled by position, so the order here must follow the members of report::Parties.
    return { text (customerEditor->getText()), text (siteBox->getText()), text (installationEditor->getText()),
             text (serialEditor->getText()), text (engineerEditor->getText()) };
}

void ReportPartiesForm::show (const report::Parties& shown)
{
    // None of these setters notifies; otherwise setting the site would lead back into
    // comboBoxChanged and from there into show() again.
    customerEditor->setText (utf8 (shown.customer), false);
    siteBox->setText (utf8 (shown.site), juce::dontSendNotification);
    installationEditor->setText (utf8 (shown.installation), false);
    serialEditor->setText (utf8 (shown.terminalSerial), false);
    engineerEditor->setText (utf8 (shown.engineer), false);
}

// A site chosen from the list, or typed, that reports were made for brings back its parties.
void ReportPartiesForm::comboBoxChanged (juce::ComboBox*)
{
    // Trimmed as in parties(), so a site typed with spaces around it still finds its entry. An
    // unknown site leaves the other fields alone.
    const auto site = siteBox->getText().trim().toStdString();
    if (memory.sites.count (site) != 0)
        show (memory.partiesOf (site));
}

void History::comboBoxChanged (juce::ComboBox*)
{
    // A new filter starts from the first 200 entries again, however far the earlier one had been
    // extended.
    limit = entriesAtATime;
    refresh();
}

void History::textEditorReturnKeyPressed (juce::TextEditor&)
{
    limit = entriesAtATime;
    refresh();
}

void History::textEditorFocusLost (juce::TextEditor& editor)
{
    // Leaving a day field counts as entering it, so the limit is reset and the history read even
    // when the text is unchanged.
    textEditorReturnKeyPressed (editor);
}

void History::journalRecordRouted()
{
    session.journalStream.discardAll();
}
