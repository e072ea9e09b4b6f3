/*
 * Draws the masses of the chosen platforms against time and lets the mouse pan, zoom and read off
 * values. On each paint the source reduces the visible time range to columns one pixel wide, the
 * value axis is fitted to them, and then the layers are drawn from back to front. When exactly one
 * platform is chosen, its tolerance band, control mass, deviation marks and, if wanted,
 * temperature are added. The mouse handlers do not draw: they change the visible range, the drag
 * state or the pointer position and ask for a repaint. While followsAll is set, paint takes the
 * range from the source again each time; zooming or panning clears it and showAll sets it.
 */
#include "pages/ChartView.h"

#include "app/Theme.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

using zet::utf8;

namespace
{
constexpr int leftMargin = 58, rightMarginTemperature = 40, rightMargin = 8, topMargin = 6, bottomMargin = 20;
constexpr int markSize = 5;
constexpr int pointerLineHeight = 14;
// The temperature's strip under the masses: a quarter of the plot, apart from them by a gap.
constexpr int temperatureGap = 8;

juce::Font labelFont() { return theme::font (11.0f); }

// Maps range.low to the bottom pixel row and range.high to the top one. With a plot at y 6 and 101
// pixels high and a range of 0 to 10, the value 10 gives 6 and 5 gives 56. The range must not have
// zero length, because its length is the divisor.
int yOf (double value, juce::Rectangle<int> plot, ValueRange range)
{
    const double share = (value - range.low) / (range.high - range.low);
    return plot.getBottom() - 1 - static_cast<int> (std::lround (share * (plot.getHeight() - 1)));
}

juce::String massText (double kilograms)
{
    return std::isnan (kilograms) ? utf8 ("нет связи") : utf8 (decimalCommaFigure (kilograms, 3)) + utf8 (" кг");
}
} // namespace

ChartView::ChartView()
{
    // Promises JUCE that paint covers the whole component; the fillAll at its start keeps that
    // promise even on the early returns.
    setOpaque (true);
}

void ChartView::setSource (const ChartSource* newSource)
{
    // The pointer is kept and read on later paints and pointer readings, so the source must
    // outlive the view or be replaced first. The range is reset because the old one belongs to the
    // former source.
    source = newSource;
    showAll();
}

void ChartView::setChosen (const std::array<bool, platformCount>& newChosen)
{
    chosenPlatforms = newChosen;
    repaint();
}

// Returns the zero-based index of the platform if exactly one is chosen, otherwise -1. Platform
// index 4 alone gives 4; indexes 4 and 7 together give -1, as does an empty choice.
int ChartView::detailPlatform() const
{
    int found = -1;
    for (std::size_t p = 0; p < platformCount; ++p)
        if (chosenPlatforms[p])
        {
            if (found >= 0)
                return -1;
            found = static_cast<int> (p);
        }
    return found;
}

void ChartView::setPlaceholder (const juce::String& text)
{
    // Spares a repaint when the same text is set again.
    if (text == placeholder)
        return;
    placeholder = text;
    repaint();
}

void ChartView::setTemperatureShown (bool shown)
{
    temperatureShown = shown;
    repaint();
}

TimeRange ChartView::limits() const
{
    return source != nullptr ? source->fullRange() : TimeRange {};
}

void ChartView::setVisibleRange (TimeRange range)
{
    visible = range;
    // Without this the next paint would replace the range with the full one.
    followsAll = false;
    repaint();
}

void ChartView::showAll()
{
    visible = limits();
    followsAll = true;
    repaint();
}

bool ChartView::temperatureStripShown() const
{
    return temperatureShown && detailPlatform() >= 0;
}

juce::Rectangle<int> ChartView::massArea() const
{
    auto plot = plotArea();
    // A plot 200 pixels high gives 50 to the strip and 8 to the gap, leaving 142 for the masses.
    // The quarter must match the one in temperatureArea, or the two areas would overlap or drift
    // apart.
    if (temperatureStripShown())
        plot.removeFromBottom (plot.getHeight() / 4 + temperatureGap);
    return plot;
}

juce::Rectangle<int> ChartView::temperatureArea() const
{
    auto plot = plotArea();
    return temperatureStripShown() ? plot.removeFromBottom (plot.getHeight() / 4) : juce::Rectangle<int>();
}

juce::Rectangle<int> ChartView::plotArea() const
{
    // The right margin grows to hold the temperature labels, so showing the strip also narrows the
    // plot: 500 pixels leave 402 instead of 434. Code that converts between x and time has to use
    // this same width.
    const bool temperatureAxis = temperatureShown && detailPlatform() >= 0;
    return getLocalBounds().withTrimmedLeft (leftMargin).withTrimmedRight (temperatureAxis ? rightMarginTemperature : rightMargin).withTrimmedTop (topMargin).withTrimmedBottom (bottomMargin);
}

// ---------------------------------------------------------------------------

void ChartView::paint (juce::Graphics& g)
{
    g.fillAll (theme::chartBackground);
    const auto plot = plotArea();
    if (placeholder.isNotEmpty())
    {
        g.setColour (theme::chartLabel);
        g.setFont (theme::font (14.0f));
        g.drawFittedText (placeholder, getLocalBounds().reduced (20), juce::Justification::centred, 4);
        return;
    }
    if (source == nullptr || plot.isEmpty())
        return;
    // Refreshing the range on each paint lets the chart take in a source that has grown. With
    // zooming disallowed, a range set earlier is dropped here too.
    if (followsAll || ! zoomAllowed)
        visible = limits();
    const int width = plot.getWidth();
    const int detail = detailPlatform();
    // The masses above, the temperature in a strip of its own below: on one scale
    // with the masses its line would cross and hide them.
    const auto massPlot = massArea();

    // Reduce first, so that the axis fits what is drawn.
    ValueSpan span;
    for (std::size_t p = 0; p < platformCount; ++p)
    {
        if (! chosenPlatforms[p])
            continue;
        // The columns stay in massColumns for the drawing further down and for placing the
        // deviation marks, so each mass is reduced once per paint.
        source->reduce (ChartSource::Kind::mass, p, visible, width, massColumns[p]);
        span.widen (massColumns[p]);
    }
    if (detail >= 0)
    {
        const auto platform = static_cast<std::size_t> (detail);
        source->reduce (ChartSource::Kind::bandLow, platform, visible, width, lowColumns);
        source->reduce (ChartSource::Kind::bandHigh, platform, visible, width, highColumns);
        // The band takes part in the span, so it stays within the scale even where the mass is far
        // away from it.
        span.widen (lowColumns);
        span.widen (highColumns);
    }
    const auto range = paddedValueRange (span);

    drawValueAxis (g, massPlot, range, false, "кг");
    // Gets the whole plot, not just the mass area, so the vertical grid lines run through the
    // temperature strip as well.
    drawTimeAxis (g, plot);

    if (detail >= 0)
    {
        // The band of the allowed deviation, then the control mass on it.
        g.setColour (theme::chartBand);
        for (int x = 0; x < width; ++x)
        {
            const auto& low = lowColumns[static_cast<std::size_t> (x)];
            const auto& high = highColumns[static_cast<std::size_t> (x)];
            // A column is filled only if both limits are known, from the highest upper limit to
            // the lowest lower one. The added 1 includes the bottom pixel row, so a band of zero
            // width is still one pixel high.
            if (low.hasValue && high.hasValue)
            {
                const int top = yOf (high.high, massPlot, range), bottom = yOf (low.low, massPlot, range);
                g.fillRect (plot.getX() + x, top, 1, bottom - top + 1);
            }
        }
        // detailColumns is shared by the control mass, the temperature and the marks in turn. Each
        // set must be used before the next reduce overwrites it.
        source->reduce (ChartSource::Kind::controlMass, static_cast<std::size_t> (detail), visible, width, detailColumns);
        drawColumns (g, detailColumns, massPlot, range, theme::chartControl);
    }

    // Drawn after the band and the control mass so that these do not cover the measured lines.
    for (std::size_t p = 0; p < platformCount; ++p)
        if (chosenPlatforms[p])
            drawColumns (g, massColumns[p], massPlot, range, colourOf (p));

    if (detail >= 0)
    {
        const auto platform = static_cast<std::size_t> (detail);
        if (temperatureShown)
        {
            source->reduce (ChartSource::Kind::temperature, platform, visible, width, detailColumns);
            ValueSpan temperatures;
            temperatures.widen (detailColumns);
            // The temperature gets a range of its own, so its values do not affect the scale of
            // the masses.
            const auto temperatureRange = paddedValueRange (temperatures);
            const auto strip = temperatureArea();
            g.setColour (theme::chartGrid);
            g.drawRect (strip.expanded (1, 1));
            drawValueAxis (g, strip, temperatureRange, true, "°C");
            drawColumns (g, detailColumns, strip, temperatureRange, theme::chartTemperature);
        }
        // A mark over each column that holds an "ОМ" record, on the mass line where there is one.
        source->reduce (ChartSource::Kind::deviationMarks, platform, visible, width, detailColumns);
        g.setColour (theme::chartDeviationMark);
        const auto& masses = massColumns[platform];
        for (int x = 0; x < width; ++x)
        {
            if (! detailColumns[static_cast<std::size_t> (x)].hasValue)
                continue;
            const auto& mass = masses[static_cast<std::size_t> (x)];
            // The mark sits above the line with one free row: a line at y 100 puts it on rows 94
            // to 98. Without a mass in the column it goes to the top of the area, and the clamp
            // below keeps a mark near the top from leaving it.
            const int y = mass.hasValue ? yOf (mass.high, massPlot, range) - markSize - 1 : massPlot.getY();
            g.fillRect (plot.getX() + x - markSize / 2, std::max (massPlot.getY(), y), markSize, markSize);
        }
    }

    if (drag == Drag::span)
    {
        // The drag may run in either direction, so the ends are sorted to give a width that is not
        // negative.
        const int left = std::min (dragStartX, dragNowX), right = std::max (dragStartX, dragNowX);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillRect (left, plot.getY(), right - left, plot.getHeight());
    }
    drawPointer (g, plot);
}

// Each column a one-pixel bar from its lowest to its highest value, stretched to
// where the previous column ended when the line runs on from it; a line across
// columns without points (zoomed in between records).
void ChartView::drawColumns (juce::Graphics& g, const std::vector<ChartColumn>& cols, juce::Rectangle<int> plot,
                             ValueRange range, juce::Colour colour) const
{
    g.setColour (colour);
    // Index of the last column that had a value, or -1 before the first. Empty columns leave it
    // alone, which is how the code below tells a neighbour from a column further back.
    int previous = -1;
    for (int x = 0; x < static_cast<int> (cols.size()); ++x)
    {
        const auto& column = cols[static_cast<std::size_t> (x)];
        if (! column.hasValue)
            continue;
        int top = yOf (column.high, plot, range), bottom = yOf (column.low, plot, range);
        // Where the column does not join the previous one, nothing is drawn between them and the
        // line shows a gap.
        if (column.joinsPrevious && previous >= 0)
        {
            const int from = yOf (cols[static_cast<std::size_t> (previous)].last, plot, range);
            if (previous == x - 1)
            {
                // Stretches the bar to the height where its neighbour ended. If that was at y 40
                // and this bar spans 50 to 60, it becomes 40 to 60; a height already inside the
                // bar changes nothing.
                top = std::min (top, from);
                bottom = std::max (bottom, from);
            }
            else
            {
                // Joins the last value of the earlier column to the first value of this one. The
                // added halves aim at pixel centres, in line with the one-pixel bars.
                g.drawLine (static_cast<float> (plot.getX() + previous) + 0.5f, static_cast<float> (from) + 0.5f,
                            static_cast<float> (plot.getX() + x) + 0.5f,
                            static_cast<float> (yOf (column.first, plot, range)) + 0.5f);
            }
        }
        g.fillRect (plot.getX() + x, top, 1, bottom - top + 1);
        previous = x;
    }
}

void ChartView::drawValueAxis (juce::Graphics& g, juce::Rectangle<int> plot, ValueRange range, bool right, const char* unit) const
{
    // Allows about one tick per 40 pixels but at least two: a height of 200 gives 5. The same
    // limit goes to niceStep and valueTicks, so that the decimals are chosen for the step of the
    // ticks drawn.
    const int maxTicks = std::max (2, plot.getHeight() / 40);
    const double step = niceStep (range.high - range.low, maxTicks);
    const int decimals = decimalsForStep (step);
    g.setFont (labelFont());
    for (double tick : valueTicks (range, maxTicks))
    {
        const int y = yOf (tick, plot, range);
        // The right-hand axis draws no grid lines, only labels in the temperature's colour.
        if (! right)
        {
            g.setColour (theme::chartGrid);
            g.fillRect (plot.getX(), y, plot.getWidth(), 1);
        }
        g.setColour (right ? theme::chartTemperature : theme::chartLabel);
        const auto text = utf8 (decimalCommaFigure (tick, decimals));
        if (right)
            g.drawText (text, plot.getRight() + 3, y - 7, rightMarginTemperature - 3, 14, juce::Justification::centredLeft, false);
        else
            g.drawText (text, 0, y - 7, plot.getX() - 4, 14, juce::Justification::centredRight, false);
    }
    g.setColour (right ? theme::chartTemperature : theme::chartLabel);
    if (right)
        g.drawText (utf8 (unit), plot.getRight() + 3, plot.getY(), rightMarginTemperature - 3, 12, juce::Justification::centredLeft, false);
    else
        g.drawText (utf8 (unit), 2, plot.getY(), 20, 12, juce::Justification::centredLeft, false);
}

void ChartView::drawTimeAxis (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const int maxTicks = std::max (2, plot.getWidth() / 90);
    g.setFont (labelFont());
    // The callback reads the source unchecked, so this may be called only with a source set; paint
    // returns earlier without one. The offset is asked for per time, so it may differ along the
    // axis.
    for (const auto& tick : timeAxisTicks (visible, maxTicks, [this] (double time) { return source->labelOffsetSeconds (time); }))
    {
        const int x = plot.getX() + static_cast<int> (std::lround (xOfTime (visible, tick.time, plot.getWidth())));
        g.setColour (theme::chartGrid);
        g.fillRect (x, plot.getY(), 1, plot.getHeight());
        g.setColour (theme::chartLabel);
        // A label at the edge stays whole inside the chart.
        const int labelX = std::clamp (x - 40, 0, std::max (0, getWidth() - 80));
        g.drawText (utf8 (tick.text), labelX, plot.getBottom() + 3, 80, 14, juce::Justification::centred, false);
    }
}

juce::String ChartView::pointerText() const
{
    const auto plot = plotArea();
    // Outside the plot the text is empty and drawPointer draws nothing. The -1 set by mouseExit
    // falls under this test because the plot starts right of the left margin.
    if (source == nullptr || pointerX < plot.getX() || pointerX >= plot.getRight())
        return {};
    // The half pixel takes the time at the middle of the pixel column, not at its left edge.
    const double time = timeAtX (visible, pointerX - plot.getX() + 0.5, plot.getWidth());
    juce::String text = utf8 (pointerTimeText (std::floor (time + source->labelOffsetSeconds (time))));
    for (std::size_t p = 0; p < platformCount; ++p)
        if (chosenPlatforms[p])
            text << "\n"
                 << utf8 (platformName (p)) << ": " << massText (source->valueAt (ChartSource::Kind::mass, p, time));
    if (const int detail = detailPlatform(); detail >= 0)
    {
        const auto platform = static_cast<std::size_t> (detail);
        const double control = source->valueAt (ChartSource::Kind::controlMass, platform, time);
        const double low = source->valueAt (ChartSource::Kind::bandLow, platform, time);
        const double high = source->valueAt (ChartSource::Kind::bandHigh, platform, time);
        // The source reports a missing value as NaN, and the line is then left out. The deviation
        // is half the band's width: limits of 19.9 and 20.1 give 0,100.
        if (! std::isnan (control))
            text << "\n"
                 << utf8 ("КМ: ") << massText (control) << utf8 (", ДО: ")
                 << utf8 (decimalCommaFigure ((high - low) / 2, 3)) << utf8 (" кг");
        if (! std::isnan (source->valueAt (ChartSource::Kind::deviationMarks, platform, time)))
            text << "\n"
                 << utf8 ("ОМ");
        const double temperature = source->valueAt (ChartSource::Kind::temperature, platform, time);
        if (temperatureShown && ! std::isnan (temperature))
            text << "\n"
                 << utf8 ("tC: ") << juce::String (juce::roundToInt (temperature));
    }
    return text;
}

void ChartView::drawPointer (juce::Graphics& g, juce::Rectangle<int> plot) const
{
    const auto text = pointerText();
    if (text.isEmpty())
        return;
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillRect (pointerX, plot.getY(), 1, plot.getHeight());

    // Every platform chosen: the lines run on in further columns when the plot is not tall enough for them.
    const auto lines = juce::StringArray::fromLines (text);
    const auto font = labelFont().withHeight (12.0f);
    // At least one row is kept, since the row count is a divisor below. A plot 200 high has room
    // for 13 rows, so 33 lines (the time and 32 platforms) need 3 columns, rounded up.
    const int rows = std::max (1, std::min (lines.size(), (plot.getHeight() - 14) / pointerLineHeight));
    const int columns = (lines.size() + rows - 1) / rows;
    std::vector<int> columnWidths (static_cast<std::size_t> (columns), 0);
    // The added 10 pixels are the 5 on either side of the text that the drawing loop below leaves
    // free.
    for (int i = 0; i < lines.size(); ++i)
        columnWidths[static_cast<std::size_t> (i / rows)] = std::max (columnWidths[static_cast<std::size_t> (i / rows)], font.getStringWidth (lines[i]) + 10);
    int boxWidth = 0;
    for (const int w : columnWidths)
        boxWidth += w;
    const int boxHeight = rows * pointerLineHeight + 6;
    // Beside the pointer, on the side with room.
    const int boxX = pointerX + 8 + boxWidth <= plot.getRight() ? pointerX + 8 : std::max (plot.getX(), pointerX - 8 - boxWidth);
    const juce::Rectangle<int> box (boxX, plot.getY() + 4, boxWidth, boxHeight);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRect (box);
    g.setFont (font);
    g.setColour (juce::Colours::white);
    int columnX = box.getX();
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto column = static_cast<std::size_t> (i / rows);
        // Moves on by the width of the column just finished. The first line is excluded because
        // there is no column before it.
        if (i > 0 && i % rows == 0)
            columnX += columnWidths[column - 1];
        g.drawText (lines[i], columnX + 5, box.getY() + 3 + (i % rows) * pointerLineHeight, columnWidths[column] - 10,
                    pointerLineHeight, juce::Justification::centredLeft, false);
    }
}

// ---------------------------------------------------------------------------

void ChartView::mouseMove (const juce::MouseEvent& event)
{
    pointerX = event.x;
    repaint();
}

void ChartView::mouseExit (const juce::MouseEvent&)
{
    pointerX = -1;
    repaint();
}

void ChartView::mouseDown (const juce::MouseEvent& event)
{
    if (! zoomAllowed)
        return;
    // A right-button or Shift drag moves the range, another drag marks a span to zoom into. The
    // range at this moment is kept as the base for panning.
    const bool pan = event.mods.isPopupMenu() || event.mods.isShiftDown();
    drag = pan ? Drag::pan : Drag::span;
    dragStartX = dragNowX = event.x;
    rangeAtDragStart = visible;
}

void ChartView::mouseDrag (const juce::MouseEvent& event)
{
    // No drag is under way if zooming was disallowed when the button went down.
    if (drag == Drag::none)
        return;
    dragNowX = event.x;
    // JUCE sends no mouseMove while a button is held, so the pointer line has to be moved here.
    pointerX = event.x;
    if (drag == Drag::pan)
    {
        // Reckoned from the start of the drag, not from the last event, so rounding cannot add up.
        // Dragging right shows earlier times: 100 pixels of a 400 pixel plot showing 3600 seconds
        // give -900 seconds.
        const double seconds = -(dragNowX - dragStartX) * rangeAtDragStart.length() / std::max (1, plotArea().getWidth());
        visible = pannedRange (rangeAtDragStart, seconds, limits());
        followsAll = false;
    }
    repaint();
}

void ChartView::mouseUp (const juce::MouseEvent& event)
{
    const auto finished = drag;
    // Cleared before the repaint, or the marked span would stay on the chart.
    drag = Drag::none;
    // A movement of less than 4 pixels either way counts as a click and leaves the range as it
    // was, so the clicks of a double click do not zoom.
    if (finished == Drag::span && std::abs (event.x - dragStartX) >= 4)
    {
        const auto plot = plotArea();
        // The positions are turned from component to plot coordinates, as the width passed along
        // is the plot's.
        setVisibleRange (spanRange (visible, dragStartX - plot.getX(), event.x - plot.getX(), plot.getWidth(), limits()));
        return;
    }
    repaint();
}

void ChartView::mouseDoubleClick (const juce::MouseEvent&)
{
    // Besides showing the full range, this makes the chart follow the source again.
    if (zoomAllowed)
        showAll();
}

void ChartView::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! zoomAllowed || wheel.deltaY == 0)
        return;
    const auto plot = plotArea();
    const double fixed = timeAtX (visible, event.x - plot.getX(), plot.getWidth());
    // The time under the pointer is passed as the fixed point of the zoom. The two factors are
    // reciprocal (0.8 times 1.25 is 1), so a step up and a step down cancel out as long as the
    // limits do not interfere.
    setVisibleRange (zoomedRange (visible, fixed, wheel.deltaY > 0 ? 0.8 : 1.25, limits()));
}
