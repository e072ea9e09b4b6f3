/*
 * Runs a modal table dialog and turns the way it was closed into an optional row index. The
 * constructor copies the view, sizes the columns and measures the text lines; `run` puts the
 * dialog into a window and blocks until that window leaves its modal state. Buttons, the list's
 * Return and the window's keys all end in `confirm` or `close`, which pass one integer back
 * through the modal loop: 0 means no answer, and a positive number is the row plus one.
 */
#include "pages/TableDialog.h"

#include "app/Theme.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstddef>

using zet::utf8;

namespace
{
constexpr int margin = 10;
constexpr int buttonHeight = 26;
constexpr int rowHeight = 20;
const juce::Colour warningColour (0xffc00000);

juce::Font cellFont() { return theme::font (14.0f); }
} // namespace

TableDialog::TableDialog (const TableView& shown) : view (shown)
{
    setOpaque (true);
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    auto& header = list.getHeader();
    const int listWidth = width - 2 * margin;
    for (int c = 0; c < view.columns.size(); ++c)
    {
        // Each column as wide as its widest text; the header stretches them to the list's width.
        int widest = cellFont().getStringWidth (view.columns[c]);
        // The header text and every cell are measured in the font `paintCell` draws with, so the
        // widths fit what is really shown.
        for (const auto& row : view.rows)
            widest = std::max (widest, cellFont().getStringWidth (row[c]));
        // Column ids start at 1 because JUCE reserves 0, hence the `column - 1` in `paintCell`.
        // The extra 16 pixels cover the 4 that `paintCell` leaves free on each side: a widest text
        // of 100 gives a column of 116 before stretching.
        header.addColumn (view.columns[c], c + 1, widest + 16, 30, -1, juce::TableHeaderComponent::visible);
    }
    header.setStretchToFitActive (true);
    header.resizeAllColumnsToFit (listWidth);
    addAndMakeVisible (list);

    const bool confirms = view.confirmText.isNotEmpty();
    confirmButton.setButtonText (view.confirmText);
    confirmButton.setVisible (confirms);
    // A view that needs a row cannot be confirmed while it has none; one that needs no row can be
    // confirmed even with an empty list.
    confirmButton.setEnabled (confirms && (! view.confirmNeedsRow || ! view.rows.empty()));
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.setButtonText (confirms ? utf8 ("Отмена") : utf8 ("Закрыть"));
    cancelButton.onClick = [this] { close (0); };
    for (auto* button : { &confirmButton, &cancelButton })
    {
        // Return is the dialog's, not that of a button which happens to have the focus.
        button->setWantsKeyboardFocus (false);
        // Adding without showing keeps the visibility set above, so a view without a confirm text
        // gets no confirming button.
        addChildComponent (button);
    }
    cancelButton.setVisible (true);
    if (view.confirmNeedsRow && ! view.rows.empty())
        list.selectRow (0);

    // Measured before `setSize`, because that call triggers `resized`, which places the list below
    // `linesHeight`.
    juce::TextLayout layout;
    layout.createLayout (linesText(), static_cast<float> (width - 2 * margin));
    linesHeight = static_cast<int> (std::ceil (layout.getHeight()));
    setSize (width, height);
}

TableDialog::~TableDialog()
{
    // The window owns this component and destroys it, so the listener is taken off before the
    // pointer to it goes stale.
    if (listenedWindow != nullptr)
        listenedWindow->removeKeyListener (this);
}

std::optional<int> TableDialog::run (const TableView& view)
{
    auto* content = new TableDialog (view);
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle = view.title;
    options.dialogBackgroundColour = theme::pageBackground;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    auto* window = options.launchAsync();
    // The keys that nothing inside takes reach the window: Return confirms from anywhere in it.
    window->addKeyListener (content);
    content->listenedWindow = window;
    content->list.grabKeyboardFocus();
    // Blocks here while still dispatching messages. Afterwards only the result is used, since the
    // window and its content may already be deleted.
    const int result = window->runModalLoop();
    // Undoes the shift made in `confirm`: row 2 is sent as 3 and returned as 2, while 0 gives
    // nothing.
    return result > 0 ? std::optional<int> (result - 1) : std::nullopt;
}

juce::AttributedString TableDialog::linesText() const
{
    juce::AttributedString text;
    // The first `warningLines` lines are coloured as warnings; the last line gets no break, which
    // would add an empty line to the measured height.
    for (int i = 0; i < view.lines.size(); ++i)
        text.append (view.lines[i] + (i + 1 < view.lines.size() ? "\n" : ""), theme::font (15.0f),
                     i < view.warningLines ? warningColour : theme::textColour);
    return text;
}

void TableDialog::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);
    linesText().draw (g, juce::Rectangle<int> (margin, margin, width - 2 * margin, linesHeight).toFloat());
    if (view.rows.empty())
    {
        g.setColour (juce::Colours::black);
        g.setFont (theme::font (15.0f));
        g.drawText (view.emptyListText, list.getBounds().withTrimmedTop (list.getHeader().getHeight()).reduced (8),
                    juce::Justification::centredTop, true);
    }
}

void TableDialog::resized()
{
    // With `linesHeight` 40 the list runs from y 60 to 414 and the buttons from 424 to 450; the
    // list takes whatever the text leaves.
    auto area = getLocalBounds().reduced (margin);
    area.removeFromTop (linesHeight + margin);
    auto buttons = area.removeFromBottom (buttonHeight);
    area.removeFromBottom (margin);
    list.setBounds (area);
    cancelButton.setBounds (buttons.removeFromRight (120));
    buttons.removeFromRight (margin);
    confirmButton.setBounds (buttons.removeFromRight (220));
}

int TableDialog::getNumRows()
{
    return static_cast<int> (view.rows.size());
}

void TableDialog::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    // The selection is highlighted only when the chosen row is part of the answer.
    g.fillAll (selected && view.confirmNeedsRow ? theme::selectedRow : juce::Colours::white);
}

void TableDialog::paintCell (juce::Graphics& g, int row, int column, int cellWidth, int cellHeight, bool)
{
    if (row < 0 || row >= getNumRows() || column < 1 || column > view.rows[static_cast<std::size_t> (row)].size())
        return;
    g.setColour (juce::Colours::black);
    g.setFont (cellFont());
    g.drawText (view.rows[static_cast<std::size_t> (row)][column - 1], 4, 0, cellWidth - 8, cellHeight,
                juce::Justification::centredLeft, true);
}

void TableDialog::selectedRowsChanged (int)
{
    // Losing the selection disables the button, so `confirm` cannot send row -1, which would
    // arrive as 0 and read as a cancel.
    if (view.confirmNeedsRow)
        confirmButton.setEnabled (list.getSelectedRow() >= 0);
}

void TableDialog::returnKeyPressed (int)
{
    confirm();
}

bool TableDialog::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        close (0);
        return true;
    }
    return false;
}

void TableDialog::confirm()
{
    // Return gets here whatever state the button is in, so the button's own conditions are checked
    // again.
    if (! confirmButton.isVisible() || ! confirmButton.isEnabled())
        return;
    close (1 + (view.confirmNeedsRow ? list.getSelectedRow() : 0));
}

void TableDialog::close (int result)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}
