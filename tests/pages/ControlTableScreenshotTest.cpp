// The Control page's table dialogs in the real main window with the terminal
// simulator running, for the guide: the change list before "Записать в ТМ" and
// the list of backups of "Восстановить…".
#include "ControlTestSupport.h"

#include "app/MainWindow.h"
#include "config/TableBackups.h"
#include "support/Screenshot.h"
#include "support/Simulator.h"

#include <filesystem>

using namespace control_test;
using zet::test::pumpUntil;

namespace
{
// Photographs the table dialog, checks that its widgets lie inside it, and answers it with `key`.
ModalAnswers::Step photograph (const char* name, int key, TableView* shown)
{
    return [name, key, shown] (juce::Component& modal) {
        auto* dialog = tableDialogIn (modal);
        ASSERT_NE (dialog, nullptr);
        for (auto* child : dialog->getChildren())
            if (child->isVisible())
                EXPECT_TRUE (dialog->getLocalBounds().contains (child->getBounds())) << child->getName();
        EXPECT_TRUE (zet::test::writeScreenshot (modal.createComponentSnapshot (modal.getLocalBounds()),
                                                 juce::File (ZET_BINARY_DIR "/screenshots/" + juce::String (name) + ".png")));
        pressInTableDialog (key, shown) (modal);
    };
}
} // namespace

TEST (ControlTableScreenshot, TheChangeListAndTheBackups)
{
    auto& session = freshSession (true, 1);
    std::filesystem::remove_all (configfile::defaultBackupFolder());
    zet::test::SimulatedTerminal terminal ({ "--steady" });
    ASSERT_TRUE (terminal.simulator.start());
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
        click (*page->exchangeToggle); // off: the table is the administrator's to edit
        ASSERT_FALSE (page->model.exchangeOn());

        // The edits of a commissioning: a new control mass, a platform off duty, a new platform.
        auto& table = page->model.table();
        table[2].controlMass = 35000;
        table[4].state = static_cast<uint8_t> (table[4].state & ~onDuty);
        table[9].canId = 0x10A;
        table[9].controlMass = 5000;
        table[9].allowedDeviation = 250;

        // Written twice, so that the list shows two backups.
        TableView changes;
        for (auto step : { photograph ("control-changes", juce::KeyPress::returnKey, &changes),
                           pressInTableDialog (juce::KeyPress::returnKey) })
        {
            ModalAnswers answers ({ step });
            click (*page->writeToTerminalButton);
            ASSERT_TRUE (answers.allAnswered());
        }
        EXPECT_EQ (changes.rows.size(), 5u);

        TableView backups;
        {
            ModalAnswers answers ({ photograph ("control-restore", juce::KeyPress::escapeKey, &backups) });
            click (*page->restoreBackupButton);
            ASSERT_TRUE (answers.allAnswered());
        }
        EXPECT_EQ (backups.rows.size(), 2u);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    session.port.reset();
}
