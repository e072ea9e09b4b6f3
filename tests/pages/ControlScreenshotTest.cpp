// The Control page in the real main window, in administrator mode with the
// terminal simulator running: a screenshot for the eye, and the properties of
// the picture that can be checked automatically.
#include "ControlTestSupport.h"

#include "app/MainWindow.h"
#include "support/Screenshot.h"
#include "support/Simulator.h"

#include <cstdio>
#include <set>
#include <vector>

using namespace control_test;
using zet::test::pumpUntil;

namespace
{
// The outline a face gives a character; a character the face lacks gets the
// outline of its "missing glyph" box.
juce::String outlineOf (const juce::Font& font, juce::juce_wchar character)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
    juce::Path outline;
    if (glyphs.getNumGlyphs() > 0)
        glyphs.getGlyph (0).createPath (outline);
    return outline.toString();
}

juce::String textOf (juce::Component& widget)
{
    if (auto* label = dynamic_cast<juce::Label*> (&widget)) return label->getText();
    if (auto* button = dynamic_cast<juce::Button*> (&widget)) return button->getButtonText();
    if (auto* group = dynamic_cast<juce::GroupComponent*> (&widget)) return group->getText();
    return {};
}

juce::Font fontOf (juce::Component& widget)
{
    if (auto* label = dynamic_cast<juce::Label*> (&widget))
        return label->getFont();
    return juce::Font (15.0f); // buttons and group captions draw with the look-and-feel's sans-serif face
}
} // namespace

TEST (ControlScreenshot, AdministratorPageWithTheTerminalRunning)
{
    auto& session = freshSession (true, 1);
    zet::test::SimulatedTerminal terminal ({ "--steady" });
    auto& simulator = terminal.simulator;
    ASSERT_TRUE (simulator.start());
    {
        MainAppWindow window (session);
        auto* page = dynamic_cast<Control*> (window.content->currentPage.get());
        ASSERT_NE (page, nullptr);
        {
            ModalAnswers answers ({ answerAlert (utf8 ("Включить обмен с ТМ."), 1) });
            click (*page->exchangeToggle);
            ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
        }
        ASSERT_TRUE (pumpUntil ([&] { return page->isOnline() && page->model.table()[0].canId == 0x101u; }));
        click (*page->platformButtons[2]);
        page->calibrationMassEditor->setText ("12.345");
        page->canIdEditor->setText ("0x103");
        // The page's next refreshes show the chosen platform's data.
        ASSERT_TRUE (pumpUntil ([&] { return page->model.selected() == 2u && ! page->currentMassLabel->getText().endsWith (" - "); }));

        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        ASSERT_TRUE (zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/control-admin.png")));

        // Every widget lies inside the page the window gives it. The window's
        // 615 pixels leave the page 567 high, and the data group, fixed at
        // y 263 + 305, reaches one row further, under the status bar (only the
        // group's empty bottom edge, as the screenshot shows).
        const auto pageArea = page->getLocalBounds();
        std::printf ("page area in the window: %s\n", pageArea.toString().toRawUTF8());
        EXPECT_GE (pageArea.getWidth(), 714);
        EXPECT_GE (pageArea.getHeight(), 567);
        for (auto* child : page->getChildren())
        {
            const auto area = child == page->platformDataGroup.get() ? pageArea.withTrimmedBottom (-1) : pageArea;
            EXPECT_TRUE (area.contains (child->getBounds())) << textOf (*child) << " " << child->getBounds().toString();
        }

        // Apart from the groups, which frame other widgets, widgets overlap only
        // where the fixed coordinates stack the state indicators and their labels.
        const std::set<juce::Component*> stacked { page->dutyToggle.get(), page->dutyLabel.get(),
                                                   page->massDeviationToggle.get(), page->massDeviationLabel.get(),
                                                   page->linkToggle.get(), page->linkLabel.get(),
                                                   page->zeroCalibrationToggle.get(), page->zeroCalibrationLabel.get(),
                                                   page->spanCalibrationToggle.get(), page->spanCalibrationLabel.get() };
        std::vector<juce::Component*> widgets;
        for (auto* child : page->getChildren())
            if (dynamic_cast<juce::GroupComponent*> (child) == nullptr)
                widgets.push_back (child);
        int stackedOverlaps = 0;
        for (std::size_t a = 0; a < widgets.size(); ++a)
            for (std::size_t b = a + 1; b < widgets.size(); ++b)
                if (widgets[a]->getBounds().intersects (widgets[b]->getBounds()))
                {
                    const bool allowed = stacked.count (widgets[a]) != 0 && stacked.count (widgets[b]) != 0;
                    EXPECT_TRUE (allowed) << textOf (*widgets[a]) << " overlaps " << textOf (*widgets[b]);
                    stackedOverlaps += allowed ? 1 : 0;
                }
        EXPECT_GT (stackedOverlaps, 0);

        // The faces in use have glyphs for every Cyrillic character shown.
        int cyrillicCharacters = 0;
        for (auto* child : page->getChildren())
        {
            const auto text = textOf (*child);
            const auto font = fontOf (*child);
            const auto missing = outlineOf (font, 0xE000);
            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const juce::juce_wchar c = *p;
                if (c < 0x80 || c == ' ')
                    continue;
                ++cyrillicCharacters;
                EXPECT_NE (outlineOf (font, c), missing) << "no glyph for U+" << juce::String::toHexString (static_cast<int> (c)) << " in " << text;
            }
        }
        EXPECT_GT (cyrillicCharacters, 100);

        // In the monospaced face the values of the data block start in one column.
        const juce::Label* dataLabels[] = { page->canIdLabel.get(), page->numberLabel.get(), page->currentMassLabel.get(),
                                            page->controlMassLabel.get(), page->allowedDeviationLabel.get(),
                                            page->currentDeviationLabel.get(), page->temperatureLabel.get() };
        const float column = dataLabels[0]->getFont().getStringWidthFloat (dataLabels[0]->getText().substring (0, 26));
        for (const auto* label : dataLabels)
            EXPECT_FLOAT_EQ (label->getFont().getStringWidthFloat (label->getText().substring (0, 26)), column) << label->getText();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    session.port.reset();
}
