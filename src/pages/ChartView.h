#pragma once

#include "models/ChartLogic.h"
#include "models/ChartSources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

// A chart of the chosen platforms' masses against time: one colour per platform,
// the time axis below and the mass axis left (temperature right, when asked for);
// only what each pixel column can show is drawn. With zoom allowed: the wheel
// zooms about the pointer, a span dragged with the left button zooms to it, a
// drag with the right button (or Shift) pans, a double click shows everything.
// The pointer shows its time and the values there.
class ChartView : public juce::Component
{
public:
    ChartView();

    void setSource (const ChartSource* newSource);
    // The platforms drawn (index 0 is ВП 01); with exactly one, its detail.
    void setChosen (const std::array<bool, platformCount>& newChosen);
    const std::array<bool, platformCount>& chosen() const { return chosenPlatforms; }
    // The one platform chosen alone, or -1.
    int detailPlatform() const;
    void setTemperatureShown (bool shown);
    void setZoomAllowed (bool allowed) { zoomAllowed = allowed; }
    // Shown in the middle of the chart instead of the axes while not empty (no data yet).
    void setPlaceholder (const juce::String& text);

    TimeRange visibleRange() const { return visible; }
    void setVisibleRange (TimeRange range);
    // Shows everything the source holds (zoom reset); a chart without zoom always does.
    void showAll();

    // The plot's area inside the chart (the axes' labels around it).
    juce::Rectangle<int> plotArea() const;
    // Within it, where the masses are drawn, and the temperature's strip below
    // them with its own scale (empty unless the temperature is shown).
    juce::Rectangle<int> massArea() const;
    juce::Rectangle<int> temperatureArea() const;
    // A platform's colour, for the list of platforms and the tests (the chart's other colours are the theme's).
    static juce::Colour colourOf (std::size_t platform) { return juce::Colour (platformColourArgb (platform)); }

    // The time and values at the pointer, as shown; empty when the pointer is away.
    juce::String pointerText() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    bool temperatureStripShown() const;
    TimeRange limits() const;
    void drawColumns (juce::Graphics& g, const std::vector<ChartColumn>& columns, juce::Rectangle<int> plot, ValueRange range, juce::Colour colour) const;
    void drawTimeAxis (juce::Graphics& g, juce::Rectangle<int> plot) const;
    void drawValueAxis (juce::Graphics& g, juce::Rectangle<int> plot, ValueRange range, bool right, const char* unit) const;
    void drawPointer (juce::Graphics& g, juce::Rectangle<int> plot) const;

    const ChartSource* source = nullptr;
    std::array<bool, platformCount> chosenPlatforms {};
    juce::String placeholder;
    bool temperatureShown = false;
    bool zoomAllowed = true;
    TimeRange visible;
    bool followsAll = true; // no zoom: the range follows the source

    int pointerX = -1;
    enum class Drag
    {
        none,
        span,
        pan
    } drag = Drag::none;
    int dragStartX = 0, dragNowX = 0;
    TimeRange rangeAtDragStart;

    // Reused from redraw to redraw, so that drawing allocates nothing.
    mutable std::array<std::vector<ChartColumn>, platformCount> massColumns;
    mutable std::vector<ChartColumn> lowColumns, highColumns, detailColumns;

    JUCE_DECLARE_NON_COPYABLE (ChartView)
};
