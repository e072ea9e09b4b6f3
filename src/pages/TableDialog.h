#pragma once

#include "models/TableChanges.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// A modal dialog that shows a TableView: its lines (warnings in red), a list with
// columns that scrolls, and its buttons. Escape and "Отмена" (or "Закрыть") close
// it; Return and the confirming button confirm — with the chosen row when the
// view asks for one (Return on the list confirms that row).
class TableDialog : public juce::Component,
                    private juce::TableListBoxModel,
                    private juce::KeyListener
{
public:
    explicit TableDialog (const TableView& view);
    ~TableDialog() override;

    // Shows the view in a modal window and waits for the answer: the chosen row
    // (0 when the view needs none) when the user confirmed, nothing when not.
    static std::optional<int> run (const TableView& view);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const TableView& shownView() const { return view; }

    juce::TableListBox list;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton;

    static constexpr int width = 700, height = 460;

private:
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;

    void confirm();
    void close (int result);
    juce::AttributedString linesText() const;

    const TableView view;
    int linesHeight = 0;
    juce::Component* listenedWindow = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TableDialog)
};
