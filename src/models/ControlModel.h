#pragma once

#include "models/ControlLogic.h"
#include "wire/ConfigurationLayout.h"
#include "wire/Protocol.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The Control page without its widgets: the table of the 32 platform records the
// user edits, the selected platform, whether the table follows the terminal
// ("Обмен с ТМ"), what the administrator and the operator may do, what each
// button does, what an arriving status image changes, and when the connection is
// made again after a silence. The page draws what this holds and hands it its
// clicks; the model never touches a port or a widget, so it answers in values:
// the commands to send, the question to ask, the file to save or load, the text
// for the status bar.
class ControlModel
{
public:
    // The administrator starts with the exchange off (the table is his to edit);
    // the operator starts with it on (the table shows the terminal).
    explicit ControlModel (bool administrator);

    // ---- The table and its selection ------------------------------------
    // Always platformCount records, cell i at index i.
    std::vector<weightPlatformSettings_t>& table() { return platforms; }
    const std::vector<weightPlatformSettings_t>& table() const { return platforms; }
    std::size_t selected() const { return selectedPlatform; }
    const weightPlatformSettings_t& selectedRecord() const { return platforms[selectedPlatform]; }
    void select (std::size_t index);

    // The session's table of the .wp files and the page's, one into the other.
    void copyTableTo (configuration_t& config) const;
    void copyTableFrom (const configuration_t& config);

    // ---- Who may do what -------------------------------------------------
    // The administrator's buttons (the edits, the commands, the files) work for him alone.
    bool canEdit() const { return administrator; }
    // The commands that need the terminal's answer work for the administrator while online.
    bool canSend (bool portOpen) const { return administrator && isOnline (portOpen); }
    // Online: a port is open and the exchange is on.
    bool isOnline (bool portOpen) const { return portOpen && exchangeEnabled; }
    bool exchangeOn() const { return exchangeEnabled; }

    // ---- What the page draws ---------------------------------------------
    CellImage cellImage (std::size_t index, bool portOpen) const;
    juce::String cellCaption (std::size_t index) const;
    // The selected platform is live while the page is online and the terminal has a link with it.
    bool selectedIsLive (bool portOpen) const;
    PlatformInfoTexts selectedTexts (bool portOpen) const;
    IndicatorStates selectedIndicators (bool portOpen) const;
    // The link lamp: it changes with every complete image and goes out while no port is open.
    bool lampLit() const { return linkBlink; }

    // ---- The terminal's images and the silence ---------------------------
    // Cycles without a complete image after which every further cycle re-creates the connection.
    static constexpr uint8_t silentCyclesBeforeReconnect = 30;

    // The start of a page cycle: a closed port puts the lamp out, and the cycle
    // counts as silent until an image comes. True when more than
    // silentCyclesBeforeReconnect cycles have been silent: this cycle re-creates
    // the connection (and the count stays, so the next one does too).
    bool startCycle (bool portOpen);
    // Complete images came since the last cycle, whatever their CRC: the lamp
    // turns over with each, and the silence ends.
    void imagesReceived (uint64_t count);
    // An image whose CRC holds: with the exchange on its records become the table,
    // numbered by their position; with it off the table stays the user's.
    void takeImage (const configuration_t& image);
    uint8_t silentCycleCount() const { return silentCycles; }

    // ---- The port list ---------------------------------------------------
    // The list item shown at the start for the session's COM number (the list
    // holds COM1, COM2, … in order); none while no port is chosen.
    static std::optional<int> portItemIndexFor (uint16_t comPortNumber);
    // The COM number of the chosen item: the items are identified by their numbers.
    static uint16_t portNumberOfItem (int itemId);

    // ---- The buttons -----------------------------------------------------
    enum class Button
    {
        syncTime,
        pollCan,
        setControlMass,
        setAllowedDeviation,
        duty,
        calibrateZero,
        calibrateSpan,
        writeToTerminal,
        writeToFile,
        readFromFile,
        searchPlatforms,
        setCanId,
        exchange,
        eraseSettings,
        eraseCell,
        restoreBackup, // "Восстановить…": a backup of the terminal's table into the table
        compareTables  // "Сравнить…": the table, the terminal's and a file's, side by side
    };

    // What the page's fields hold when a button is clicked.
    struct Fields
    {
        double controlMassKilograms = 0;      // the control-mass slider
        double allowedDeviationKilograms = 0; // the allowed-deviation slider
        juce::String referenceMassText;       // "Введите массу груза, кг:"
        juce::String canIdText;               // the CAN-id editor
    };

    // One command for the terminal: its type, the record it carries and the
    // reference mass in grams (0 when the field holds no number). The page adds
    // the computer's clock when it builds the block.
    struct Command
    {
        packetType type;
        weightPlatformSettings_t record;
        int32_t referenceMassGrams;
    };

    // A question the user answers before the click takes effect.
    enum class Question
    {
        none,
        switchExchangeOn, // the administrator's table will be replaced by the terminal's
        eraseSettings,    // every record will be erased
        writeTable,       // the 32 records go to the terminal: the changes are shown first
        calibrateZero,    // the platform's present reading becomes its zero
        calibrateSpan     // the platform's present reading becomes the reference mass
    };

    // The texts of a confirmation, as the model words them and the page shows them.
    struct QuestionTexts
    {
        juce::String title;
        juce::String text;          // the platform, what it shows and what the terminal will do
        juce::String warning;       // shown in red; empty when there is nothing to warn of
        juce::String confirmButton; // names the action; Return presses it
    };

    enum class FileWork
    {
        none,
        save,    // the table into the session's configuration, then into a file the user chooses
        load,    // a file the user chooses into the session's configuration, then, if one was read, into the table
        restore, // a backup the user chooses from the list into the table (loadTable)
        compare  // a file the user chooses, shown beside the table and the terminal's
    };

    // What a click asks of the page, besides what it changed in the model.
    struct ClickOutcome
    {
        std::vector<Command> commands; // to send, in this order
        bool oneHistoryEntry = false;  // the commands are one entry of the history (the write of the table)
        FileWork file = FileWork::none;
        Question ask = Question::none; // ask first; on yes, confirm (ask)
        juce::String statusMessage;    // for the status bar; empty: nothing to say
        // A command that acts at once (a calibration) is asked first with these
        // texts, and its commands go only on yes; confirm (ask) changes nothing more.
        QuestionTexts question;
        std::vector<Command> commandsOnYes;
        // Said instead of statusMessage when a command of the click could not be sent; empty: the same.
        juce::String notSentMessage;
    };

    ClickOutcome click (Button button, const Fields& fields);
    // The user said yes to the question a click asked; what it then asks of the
    // page (the 32 records of a table write).
    ClickOutcome confirm (Question question);

    // A table from a backup becomes the table, numbered by position. The exchange
    // goes off, or the next image would replace it: true when it was on.
    bool loadTable (const weightPlatformSettings_t* records32);

    // ---- What the user has not yet written -------------------------------
    // The mode changed while the program runs (a login): the buttons follow; the
    // table and the exchange stay as they are.
    void setAdministrator (bool isAdministrator) { administrator = isAdministrator; }
    // The table was written to the terminal, saved to or loaded from the file
    // named (a received image settles it by itself, with the exchange on).
    void tableWritten();
    void tableSavedOrLoaded (const juce::String& fileName);
    // The .wp file last saved or loaded; empty before.
    const juce::String& fileName() const { return lastFileName; }
    // The settings of some platform (CAN id, control mass, allowed deviation, duty)
    // differ from what was last written, saved, loaded or received.
    bool hasUnsentEdits() const;

    // ---- The value fields ------------------------------------------------
    // What the control-mass and allowed-deviation fields must show, in kilograms:
    // each the selected record's value, once the selection or that value changed
    // since the field last took it (a cell chosen, a file loaded, an image, a value
    // set); nothing while it stands, so that what the user types into a field stays
    // until he sets it, and "Установить" never sends a value the user did not see.
    struct ValueFields
    {
        std::optional<double> controlMassKilograms;
        std::optional<double> allowedDeviationKilograms;
    };
    ValueFields valueFieldsToShow();

private:
    Command commandFor (packetType type, std::size_t index, const Fields& fields) const;
    // What setting the selected platform's control mass or allowed deviation did ("контрольная масса").
    void tellSetting (ClickOutcome& outcome, const char* what, int32_t grams) const;
    void setSelectedCanId (const juce::String& text);
    void eraseCell();
    void eraseSettings();
    ClickOutcome tableWrite() const;
    // A calibration of the selected platform: asked first, sent on yes.
    void askToCalibrate (Question question, packetType type, const Fields& fields, ClickOutcome& outcome) const;
    QuestionTexts calibrationTexts (Question question, const Command& command) const;

    bool administrator;
    std::vector<weightPlatformSettings_t> platforms;
    std::vector<weightPlatformSettings_t> settledPlatforms; // as last written, saved, loaded or received
    juce::String lastFileName;
    std::size_t selectedPlatform = 0;
    bool exchangeEnabled;
    bool linkBlink = false;
    uint8_t silentCycles = 0; // consecutive cycles without a complete status image
    Fields writeFields;       // the fields at the click of "Записать в ТМ": its frames carry them

    // What the value fields last took: of which platform, in grams.
    struct FieldsShown
    {
        std::size_t platform;
        int32_t controlMass;
        int32_t allowedDeviation;
    };
    std::optional<FieldsShown> fieldsShown;
};
