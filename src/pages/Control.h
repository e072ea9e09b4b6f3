#pragma once

#include "app/PeriodicWorker.h"
#include "app/Workplace.h"
#include "link/ImageIntake.h"
#include "models/ControlModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Settings;

// The Control page: a grid of the 32 platform cells, the data block of the
// selected platform, the connection block with the link lamp, the terminal's
// clock and version, a painted legend and the command buttons. Its thread
// ("loop") takes the status images the frame dispatcher stores in the session
// and redraws the page. The table, the selection and every decision are the
// model's (ControlModel); the page draws it and carries out what a click asks:
// the commands to the terminal, the questions, the files.
class Control : public juce::Component,
                public PeriodicWorker,
                public ModeFollower
{
public:
    // What the page keeps in the workplace: its model, with the table, the
    // selection, the exchange, the file and what was not yet written.
    struct Kept : Workplace::Kept
    {
        explicit Kept (Settings& session);
        juce::String whatClosingLoses() const override;
        ControlModel model;
    };

    // A page with a model of its own (the tests'), or with the one the workplace keeps.
    explicit Control (Settings& session);
    explicit Control (Workplace& workplace);
    ~Control() override;

    // A login: the administrator's buttons follow the mode.
    void modeChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // A platform cell: the image over the look-and-feel's button background,
    // and the cell number drawn over both.
    class CustomButton : public juce::DrawableButton
    {
    public:
        CustomButton();
        void paint (juce::Graphics& g) override;

        // Gives the cell the images of `kind`. The button copies the drawables and
        // repaints for every new set, so a kind it already shows is not set again.
        void showImages (CellImage kind, const juce::Drawable* normal, const juce::Drawable* over);

    private:
        std::optional<CellImage> shownKind;
    };

    // One cycle of the page thread's work, every 100 ms on the message thread.
    void runCycle();

    void preparePlatformWidgets();
    void preparePlatformInfo();
    bool isOnline();
    void setOnlineButtons (bool portOpen);

    static constexpr int cyclePeriodMs = 100;
    // Where paint() draws the link lamp; only this area is repainted when the lamp changes.
    static constexpr int lampX = 612, lampY = 20, lampSize = 12;

    Settings& session;
    std::shared_ptr<Kept> kept;
    ControlModel& model;
    ImageReader statusImages; // what the page has seen of the session's image intake
    std::vector<std::unique_ptr<CustomButton>> platformButtons;

    std::unique_ptr<juce::DrawablePath> deviationImage;
    std::unique_ptr<juce::DrawablePath> deviationHoverImage;
    std::unique_ptr<juce::DrawablePath> normalImage;
    std::unique_ptr<juce::DrawablePath> normalHoverImage;
    std::unique_ptr<juce::DrawablePath> noLinkImage;
    std::unique_ptr<juce::DrawablePath> noLinkHoverImage;
    std::unique_ptr<juce::DrawablePath> offDutyImage;
    std::unique_ptr<juce::DrawablePath> offDutyHoverImage;
    std::unique_ptr<juce::DrawablePath> offlineImage;
    std::unique_ptr<juce::DrawablePath> offlineHoverImage;

    std::unique_ptr<juce::GroupComponent> stateGroup;
    std::unique_ptr<juce::GroupComponent> platformDataGroup;
    std::unique_ptr<juce::GroupComponent> platformsGroup;
    std::unique_ptr<juce::GroupComponent> connectionGroup;
    std::unique_ptr<juce::ComboBox> comPortBox;
    std::unique_ptr<juce::Label> comPortLabel;
    std::unique_ptr<juce::GroupComponent> terminalTimeGroup;
    std::unique_ptr<juce::TextEditor> terminalTimeEditor;
    std::unique_ptr<juce::TextButton> syncTimeButton;
    std::unique_ptr<juce::Label> canIdLabel;
    std::unique_ptr<juce::Label> numberLabel;
    std::unique_ptr<juce::Label> currentMassLabel;
    std::unique_ptr<juce::Label> controlMassLabel;
    std::unique_ptr<juce::Label> allowedDeviationLabel;
    std::unique_ptr<juce::Label> currentDeviationLabel;
    std::unique_ptr<juce::Label> temperatureLabel;
    std::unique_ptr<juce::TextButton> pollCanButton;
    std::unique_ptr<juce::TextButton> setControlMassButton;
    std::unique_ptr<juce::TextButton> setAllowedDeviationButton;
    std::unique_ptr<juce::ToggleButton> zeroCalibrationToggle;
    std::unique_ptr<juce::ToggleButton> spanCalibrationToggle;
    std::unique_ptr<juce::ToggleButton> massDeviationToggle;
    std::unique_ptr<juce::ToggleButton> linkToggle;
    std::unique_ptr<juce::ToggleButton> dutyToggle;
    std::unique_ptr<juce::Label> dutyLabel;
    std::unique_ptr<juce::Label> massDeviationLabel;
    std::unique_ptr<juce::Label> linkLabel;
    std::unique_ptr<juce::Label> zeroCalibrationLabel;
    std::unique_ptr<juce::Label> spanCalibrationLabel;
    std::unique_ptr<juce::TextButton> dutyButton;
    std::unique_ptr<juce::GroupComponent> calibrationGroup;
    std::unique_ptr<juce::TextButton> calibrateZeroButton;
    std::unique_ptr<juce::TextButton> calibrateSpanButton;
    std::unique_ptr<juce::TextEditor> calibrationMassEditor;
    std::unique_ptr<juce::Label> calibrationMassLabel;
    std::unique_ptr<juce::GroupComponent> terminalVersionGroup;
    std::unique_ptr<juce::GroupComponent> legendGroup;
    std::unique_ptr<juce::Label> terminalVersionLabel;
    std::unique_ptr<juce::TextButton> writeToTerminalButton;
    std::unique_ptr<juce::TextButton> writeToFileButton;
    std::unique_ptr<juce::TextButton> readFromFileButton;
    std::unique_ptr<juce::TextButton> searchPlatformsButton;
    std::unique_ptr<juce::TextEditor> canIdEditor;
    std::unique_ptr<juce::TextButton> setCanIdButton;
    std::unique_ptr<juce::ToggleButton> exchangeToggle;
    std::unique_ptr<juce::Label> exchangeLabel;
    std::unique_ptr<juce::TextButton> eraseSettingsButton;
    std::unique_ptr<juce::TextButton> eraseCellButton;
    std::unique_ptr<juce::Slider> controlMassSlider;
    std::unique_ptr<juce::Slider> allowedDeviationSlider;
    // Under the file buttons: the .wp file of the table and whether edits are not yet written.
    std::unique_ptr<juce::Label> tableStateLabel;
    std::unique_ptr<juce::TextButton> restoreBackupButton;
    std::unique_ptr<juce::TextButton> compareTablesButton;
    // The last command's outcome as the history decides it, until the next command.
    std::unique_ptr<juce::Label> commandOutcomeLabel;

private:
    Control (Settings& session, std::shared_ptr<Kept> keptState);
    void showTableState();
    void periodicWork() override;
    int msUntilWork() override;
    void createWidgets();
    void createCellImages();
    void createPlatformButtons();
    void takeStatusImages();
    void applyAccessRules();
    ControlModel::Fields fields() const;
    // A click of a command button: the model decides, the page carries it out.
    void clicked (ControlModel::Button button);
    void carryOut (ControlModel::Button button, const ControlModel::ClickOutcome& outcome);
    // "Записать в ТМ": the change list, then the backup, then the 32 frames.
    void writeTableAfterReview();
    // "Восстановить…": the list of backups; the chosen one into the table.
    void restoreFromBackup();
    // "Сравнить…": the table, the terminal's and a chosen file's, where they differ.
    void showTableComparison();
    // A calibration's question; on yes its commands go.
    void askToCalibrate (const ControlModel::ClickOutcome& outcome);
    // The value fields take the selected record's values when the model says they changed.
    void showValueFields();
    void showCommandOutcome();
    const juce::Drawable* normalImageFor (CellImage image) const;
    const juce::Drawable* hoverImageFor (CellImage image) const;

    // Shown by a cell that holds no platform: the button refuses to have no image at all.
    std::unique_ptr<juce::DrawablePath> noImage;

    std::atomic<bool> portOpenAtLastCycle { false };
    // The last cycle left the lamp lit: images still on their way when the port
    // closed can light it after the cycle that put it out.
    std::atomic<bool> lampLitAtLastCycle { false };
    // The session's latestCommand sequence the outcome line shows; the thread compares it.
    std::atomic<uint64_t> commandOutcomeShown { 0 };

    JUCE_DECLARE_NON_COPYABLE (Control)
};
