#pragma once

// Helpers of the Control page tests: a fresh session, answers to
// the modal dialogs the page opens, and the page's
// widgets as the operator knows them.
#include "core/Utf8.h"
#include "link/Setting.h"
#include "pages/Control.h"
#include "pages/TableDialog.h"
#include "serial/xserial.h"
#include "support/DispatcherThread.h"
#include "support/MessageLoop.h"
#include "support/Session.h"
#include "wire/ConfigurationLayout.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace control_test
{
using zet::test::DispatcherThread;

using zet::utf8;
using zet::test::freshSession;

// Answers the modal windows the code under test opens, in order, from a timer
// that also fires inside their nested modal loops.
class ModalAnswers : private juce::Timer
{
public:
    using Step = std::function<void (juce::Component& modal)>;

    explicit ModalAnswers (std::vector<Step> answers) : steps (std::move (answers)) { startTimer (10); }
    ~ModalAnswers() override { stopTimer(); }

    bool allAnswered() const { return next == steps.size(); }
    const juce::StringArray& titles() const { return seen; }

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr || allAnswered())
            return;
        seen.add (modal->getName());
        steps[next++](*modal);
    }

    std::vector<Step> steps;
    std::size_t next = 0;
    juce::StringArray seen;
};

// The page's confirmation: a warning with "Применить!" (1) and "Отмена" (0).
inline ModalAnswers::Step answerAlert (juce::String title, int result)
{
    return [title, result] (juce::Component& modal) {
        auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);
        ASSERT_NE (alert, nullptr) << "modal is not an alert: " << modal.getName();
        EXPECT_EQ (modal.getName(), title);
        modal.exitModalState (result);
    };
}

// The table dialog a modal window holds (the change list, the backups, the comparison); nullptr for another.
inline TableDialog* tableDialogIn (juce::Component& modal)
{
    auto* window = dynamic_cast<juce::DialogWindow*> (&modal);
    return window != nullptr ? dynamic_cast<TableDialog*> (window->getContentComponent()) : nullptr;
}

// Answers a table dialog with a key, through its window as the desktop delivers
// keys (Return confirms, Escape cancels); `shown` gets what it showed.
inline ModalAnswers::Step pressInTableDialog (int keyCode, TableView* shown = nullptr)
{
    return [keyCode, shown] (juce::Component& modal) {
        auto* dialog = tableDialogIn (modal);
        ASSERT_NE (dialog, nullptr) << "modal is not a table dialog: " << modal.getName();
        if (shown != nullptr)
            *shown = dialog->shownView();
        ASSERT_NE (modal.getPeer(), nullptr);
        modal.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
    };
}

inline ModalAnswers::Step dismissAny()
{
    return [] (juce::Component& modal) { modal.exitModalState (0); };
}

inline juce::FileBrowserComponent* findFileBrowser (juce::Component& root)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&root))
        return browser;
    for (auto* child : root.getChildren())
        if (auto* found = findFileBrowser (*child))
            return found;
    return nullptr;
}

// Picks a file in JUCE's own file dialog (see support/FileDialogs.h) and confirms it.
inline ModalAnswers::Step chooseFile (juce::File file)
{
    return [file] (juce::Component& modal) {
        auto* browser = findFileBrowser (modal);
        ASSERT_NE (browser, nullptr) << "modal is not a file dialog: " << modal.getName();
        browser->setRoot (file.getParentDirectory());
        browser->setFileName (file.getFileName());
        modal.exitModalState (1);
    };
}

inline std::vector<juce::Button*> adminButtons (Control& page)
{
    return { page.setCanIdButton.get(), page.setControlMassButton.get(), page.setAllowedDeviationButton.get(),
             page.searchPlatformsButton.get(), page.calibrateZeroButton.get(), page.calibrateSpanButton.get(),
             page.syncTimeButton.get(), page.pollCanButton.get(), page.writeToTerminalButton.get(),
             page.readFromFileButton.get(), page.writeToFileButton.get(), page.eraseSettingsButton.get(),
             page.eraseCellButton.get() };
}

inline std::vector<juce::Button*> onlineOnlyButtons (Control& page)
{
    return { page.searchPlatformsButton.get(), page.calibrateZeroButton.get(), page.calibrateSpanButton.get(),
             page.syncTimeButton.get(), page.pollCanButton.get() };
}

// Clicks like the operator: the click is posted and delivered by the message loop.
inline void click (juce::Button& button)
{
    button.triggerClick();
    EXPECT_TRUE (zet::test::deliverPending());
}

// Which of the page's images a cell shows, told by colours and shape alone.
enum class Shown
{
    none,
    normal,
    deviation,
    noLink,
    offDuty,
    offline
};

inline Shown shownImage (juce::DrawableButton& cell)
{
    auto* path = dynamic_cast<juce::DrawablePath*> (cell.getNormalImage());
    if (path == nullptr || path->getPath().isEmpty())
        return Shown::none;
    const auto fill = path->getFill().colour;
    const auto stroke = path->getStrokeFill().colour;
    const bool isDash = path->getPath().getBounds().getHeight() == 0.0f;
    if (fill == juce::Colours::green && stroke == juce::Colours::black) return Shown::normal;
    if (fill == juce::Colours::red && stroke == juce::Colours::black) return Shown::deviation;
    if (fill == juce::Colours::red && stroke == juce::Colours::red) return Shown::noLink;
    if (fill == juce::Colours::red && stroke == juce::Colours::grey) return isDash ? Shown::offDuty : Shown::offline;
    return Shown::none;
}

// The image the cell table prescribes for a record, in the same terms.
inline Shown expectedImage (bool online, const weightPlatformSettings_t& record)
{
    switch (chooseCellImage (online, record))
    {
        case CellImage::normal: return Shown::normal;
        case CellImage::deviation: return Shown::deviation;
        case CellImage::noLink: return Shown::noLink;
        case CellImage::offDuty: return Shown::offDuty;
        case CellImage::offline: return Shown::offline;
        case CellImage::empty: break;
    }
    return Shown::none;
}

// A status image as the terminal sends it, with its CRC (or a spoiled one).
inline std::vector<uint8_t> imageBytes (const configuration_t& image, bool goodCrc = true)
{
    std::vector<uint8_t> bytes (configurationImageSize);
    configurationToBytes (image, bytes.data());
    sealPayload (bytes.data(), bytes.size());
    if (! goodCrc)
        bytes[866] ^= 0x5A;
    return bytes;
}
} // namespace control_test
