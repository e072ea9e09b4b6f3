/*
 * Draws the embedded SVG, centred and scaled to fit, on a transparent square image. If the SVG
 * does not parse or yields no drawable, the image is returned blank.
 */
#include "app/ApplicationIcon.h"

#include "app/ApplicationIconSvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

juce::Image applicationIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    if (const auto svg = juce::XmlDocument::parse (juce::String::fromUTF8 (zet::applicationIconSvg)))
        if (const auto drawable = juce::Drawable::createFromSVG (*svg))
        {
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
    return image;
}
