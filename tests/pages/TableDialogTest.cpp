// The table dialog on a real message loop: its keys and buttons, and the row it
// gives back when the view asks for one.
#include "ControlTestSupport.h"

#include <functional>
#include <optional>
#include <vector>

using namespace control_test;

namespace
{
// Rows are labelled from 0 and hold one cell for each of the two columns. An empty confirmText
// makes a view that only shows: the last case expects its confirming button hidden and the other
// one to read "Закрыть".
TableView viewOf (int rows, bool needsRow, const char* confirmText = "Записать 32 площадки")
{
    TableView view;
    view.title = "T";
    view.lines = { utf8 ("Внимание"), utf8 ("Строка") };
    view.warningLines = 1;
    view.columns = { "A", "B" };
    for (int i = 0; i < rows; ++i)
        view.rows.push_back ({ juce::String (i), "x" });
    view.confirmText = utf8 (confirmText);
    view.confirmNeedsRow = needsRow;
    return view;
}
} // namespace

TEST (TableDialog, KeysAndButtonsAnswerItAndTheChosenRowComesBack)
{
    using Act = std::function<void (TableDialog&, juce::Component & window)>;
    // The key goes through the window's peer, so it takes the path of a real key press. The code
    // is captured by value because the returned action outlives this call.
    const auto key = [] (int code) -> Act {
        return [code] (TableDialog&, juce::Component& window) { window.getPeer()->handleKeyPress (juce::KeyPress (code)); };
    };
    // A pointer to member names the button, since no dialog exists yet while the case table is
    // built.
    const auto press = [] (juce::TextButton TableDialog::*button) -> Act {
        return [button] (TableDialog& dialog, juce::Component&) { (dialog.*button).triggerClick(); };
    };
    struct Case
    {
        const char* what;
        TableView view;
        Act act;
        // Empty when the dialog is dismissed. A confirmed view that needs no row gives 0, even
        // with no rows at all.
        std::optional<int> answer;
    };
    const Case cases[] = {
        { "Return", viewOf (3, false), key (juce::KeyPress::returnKey), 0 },
        { "Escape", viewOf (3, false), key (juce::KeyPress::escapeKey), std::nullopt },
        { "the confirming button", viewOf (0, false), press (&TableDialog::confirmButton), 0 },
        { "Отмена", viewOf (3, false), press (&TableDialog::cancelButton), std::nullopt },
        { "Return on the second row", viewOf (3, true),
          [] (TableDialog& dialog, juce::Component& window) {
              // Rows count from 0, so the second gives 1, which can't be mistaken for the 0 of a
              // confirmation without a row.
              dialog.list.selectRow (1);
              window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
          },
          1 },
        { "Return with no row to choose", viewOf (0, true),
          [] (TableDialog& dialog, juce::Component& window) {
              EXPECT_FALSE (dialog.confirmButton.isEnabled());
              window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)); // nothing to confirm
              // Return has left the dialog open, so Escape is what ends the modal run.
              window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
          },
          std::nullopt },
        { "Return in a view that only shows", viewOf (3, false, ""),
          [] (TableDialog& dialog, juce::Component& window) {
              EXPECT_FALSE (dialog.confirmButton.isVisible());
              EXPECT_EQ (dialog.cancelButton.getButtonText(), utf8 ("Закрыть"));
              window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
              EXPECT_TRUE (window.isCurrentlyModal()) << "Return confirms nothing here";
              dialog.cancelButton.triggerClick();
          },
          std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The answers are set up before run, which comes back only once the dialog is closed.
        ModalAnswers answers ({ [&c] (juce::Component& modal) {
            auto* dialog = tableDialogIn (modal);
            ASSERT_NE (dialog, nullptr);
            ASSERT_NE (modal.getPeer(), nullptr);
            EXPECT_EQ (modal.getName(), "T");
            c.act (*dialog, modal);
        } });
        EXPECT_EQ (TableDialog::run (c.view), c.answer);
        // Without this, a run that never showed its dialog could pass the cases that expect no
        // answer.
        EXPECT_TRUE (answers.allAnswered());
    }
}
