/*
 * Supplies the pages' colours as constants and their plain widgets through small factory
 * functions. Each factory returns a widget that its caller owns and that has no parent yet, so it
 * appears once the caller adds it to a page. Colours set on a widget here override the
 * look-and-feel for that widget alone; buttons, read-only boxes and new sliders keep the
 * look-and-feel's own.
 */
#include "app/Theme.h"

namespace theme
{
// Values are alpha, red, green, blue, a byte each: 0xff4d4d4d is opaque (ff) with 4d in all three
// channels. Without the leading ff a colour would be drawn see-through.
const juce::Colour pageBackground (0xff4d4d4d);
const juce::Colour panelBackground (0xff333333);
const juce::Colour textColour (0xffffffff);
const juce::Colour hintText (0xff808080);
const juce::Colour selectedRow (0xffcfd8dc);

const juce::Colour inboundText (0xffe6e6e6);
const juce::Colour outboundText (0xff8fd3ff);
const juce::Colour faultText (0xffff7070);
const juce::Colour imagesColour (0xff00d000);
const juce::Colour errorsColour (0xffff4040);

juce::Colour outcomeColour (history::Outcome outcome)
{
    return juce::Colour (history::outcomeLook (outcome).colour);
}

const juce::Colour chartBackground (0xff1e1e1e);
const juce::Colour chartBand (0xff2f4f2f);
const juce::Colour chartControl (0xffffffff);
const juce::Colour chartTemperature (0xff9fb6cd);
const juce::Colour chartDeviationMark (0xffff1a1a);
const juce::Colour chartGrid (0xff3a3a3a);
const juce::Colour chartLabel (0xffc8c8c8);

juce::Font font (float height)
{
    return juce::Font (height, juce::Font::plain);
}

juce::Font monoFont (float height)
{
    // The name JUCE returns stands for the platform's own monospaced face, so no font file has to
    // come with the program.
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

std::unique_ptr<juce::GroupComponent> makeGroup (const juce::String& caption)
{
    auto group = std::make_unique<juce::GroupComponent> (juce::String(), caption);
    group->setColour (juce::GroupComponent::textColourId, textColour);
    return group;
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& text, const juce::Font& face, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setFont (face);
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, textColour);
    // These two colours belong to the editor a label opens, so they show only if a caller turns
    // editing on.
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    return label;
}

std::unique_ptr<juce::Label> makeSummaryLabel()
{
    auto label = std::make_unique<juce::Label>();
    label->setColour (juce::Label::textColourId, textColour);
    label->setFont (font (13.0f));
    label->setMinimumHorizontalScale (0.8f);
    return label;
}

std::unique_ptr<juce::TextButton> makeButton (const juce::String& text)
{
    auto button = std::make_unique<juce::TextButton>();
    button->setButtonText (text);
    return button;
}

std::unique_ptr<juce::TextEditor> makeReadOnlyText()
{
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setMultiLine (true);
    // Read-only stops the user's typing, not the program's: setText still fills the box.
    editor->setReadOnly (true);
    editor->setScrollbarsShown (true);
    editor->setCaretVisible (false);
    return editor;
}

std::unique_ptr<juce::Slider> makeBarSlider (double minimum, double maximum, double step, bool editable)
{
    auto slider = std::make_unique<juce::Slider>();
    setUpBarSlider (*slider, minimum, maximum, step, editable);
    return slider;
}

void setUpBarSlider (juce::Slider& slider, double minimum, double maximum, double step, bool editable)
{
    slider.setRange (minimum, maximum, step);
    slider.setSliderStyle (juce::Slider::LinearBar);
    // JUCE's flag here means read-only, hence the negation of `editable`.
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, ! editable, 80, 20);
}

void paintBarWhite (juce::Slider& slider)
{
    // Whether the thumb or the track colour fills a bar depends on the look-and-feel, so both are
    // set.
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::white);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::white);
}
} // namespace theme
