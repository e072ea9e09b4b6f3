#pragma once

#include "history/History.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

// The look of the pages, in one place: their colours, their faces and the widgets
// every page makes the same way. A page takes its colours and its plain widgets
// from here, so that the pages look alike and a change of look is made once.
namespace theme
{
// ---- Colours ---------------------------------------------------------------
extern const juce::Colour pageBackground;  // behind every page
extern const juce::Colour panelBackground; // lists and text panels on a page
extern const juce::Colour textColour;      // captions, labels and group titles on the page background
extern const juce::Colour hintText;        // what an empty box shows, and a disabled tick
extern const juce::Colour selectedRow;     // a chosen row of a light table

// The link page's monitor and graph.
extern const juce::Colour inboundText;  // a frame the terminal sent
extern const juce::Colour outboundText; // a frame sent to the terminal
extern const juce::Colour faultText;    // a spoiled frame, a port that is not open, why the link is down
extern const juce::Colour imagesColour; // images per second, a port that is open
extern const juce::Colour errorsColour; // errors per second

// The outcome of a command as the history decided it, in the colour of the
// history's one table of outcomes (the report prints the same).
juce::Colour outcomeColour (history::Outcome outcome);

// The charts.
extern const juce::Colour chartBackground;
extern const juce::Colour chartBand;          // the allowed band around the control mass
extern const juce::Colour chartControl;       // the control mass
extern const juce::Colour chartTemperature;   // the temperature and its scale
extern const juce::Colour chartDeviationMark; // where the mass left its band
extern const juce::Colour chartGrid;
extern const juce::Colour chartLabel;

// ---- Faces -----------------------------------------------------------------
// The plain face at `height`; the pages' labels and data are 15 high.
juce::Font font (float height);
// The monospaced face at `height`, for columns of figures and bytes.
juce::Font monoFont (float height);

// ---- Widgets ---------------------------------------------------------------
// A frame with its title in the page's text colour.
std::unique_ptr<juce::GroupComponent> makeGroup (const juce::String& caption);

// A label the user does not edit, in the page's text colour.
std::unique_ptr<juce::Label> makeLabel (const juce::String& text, const juce::Font& face,
                                        juce::Justification justification = juce::Justification::centredLeft);

// The one line under a page's controls that says what the page shows: 13 high,
// squeezed to four fifths of its width before it is cut.
std::unique_ptr<juce::Label> makeSummaryLabel();

std::unique_ptr<juce::TextButton> makeButton (const juce::String& text);

// A box of many lines the user reads and does not edit, with scroll bars.
std::unique_ptr<juce::TextEditor> makeReadOnlyText();

// A bar slider with its value box on the left, 80 by 20; the user types the value
// when it is editable. setUpBarSlider makes a slider of the pages' own class one.
std::unique_ptr<juce::Slider> makeBarSlider (double minimum, double maximum, double step, bool editable);
void setUpBarSlider (juce::Slider& slider, double minimum, double maximum, double step, bool editable);

// Draws a bar slider all white: its bar and its filled part, which a bar draws in
// the thumb colour, so the value box reads as one white field.
void paintBarWhite (juce::Slider& slider);

// Puts a new widget into its slot and onto the page, visible.
template <class Slot, class Widget>
void place (juce::Component& page, std::unique_ptr<Slot>& slot, std::unique_ptr<Widget> widget)
{
    slot = std::move (widget);
    page.addAndMakeVisible (slot.get());
}
} // namespace theme
