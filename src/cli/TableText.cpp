/*
 * Prints a dialog's table as plain text in two passes: the first finds the widest cell of each
 * column, the second pads the cells to those widths.
 */
#include "cli/TableText.h"

#include <algorithm>
#include <vector>

namespace cli
{
std::string tableViewText (const TableView& view)
{
    std::string text = view.title.toStdString() + "\n";
    for (const auto& line : view.lines)
        text += line.toStdString() + "\n";
    // Without rows the column titles are left out too, and the view's own text for an empty list,
    // if it has one, takes their place.
    if (view.rows.empty())
        return view.emptyListText.isEmpty() ? text : text + view.emptyListText.toStdString() + "\n";
    // Widths in characters: the texts are Russian.
    std::vector<int> widths;
    for (int c = 0; c < view.columns.size(); ++c)
        widths.push_back (view.columns[c].length());
    // A row may be shorter or longer than the title line; cells beyond the last column have no
    // width and are not measured.
    for (const auto& row : view.rows)
        for (int c = 0; c < row.size() && c < static_cast<int> (widths.size()); ++c)
            widths[static_cast<std::size_t> (c)] = std::max (widths[static_cast<std::size_t> (c)], row[c].length());
    const auto line = [&widths] (const juce::StringArray& cells) {
        juce::String joined;
        for (int c = 0; c < cells.size(); ++c)
        {
            // The last cell gets no padding, and cells past the last column are dropped. Others
            // are padded to the width plus two: a column of width 5 takes 7.
            const bool last = c + 1 == cells.size() || c + 1 >= static_cast<int> (widths.size());
            joined += last ? cells[c] : cells[c].paddedRight (' ', widths[static_cast<std::size_t> (c)] + 2);
            if (last)
                break;
        }
        return joined.trimEnd().toStdString() + "\n";
    };
    text += line (view.columns);
    for (const auto& row : view.rows)
        text += line (row);
    return text;
}
} // namespace cli
