/*
 * Runs the SCADA gateway inside the window program and gives the user a dialog to control it.
 * GatewayKept carries valid images and the port state from the session to the board the gateway
 * serves from, and writes the choices of a successful start into the remembered settings.
 * GatewayForm turns its fields into such choices, passes them to GatewayKept and redraws the state
 * on a timer. The gateway belongs to the workplace and not to the dialog, so closing the dialog
 * leaves it running.
 */
#include "app/GatewayWindow.h"

#include "app/LogBar.h"
#include "app/RememberedSettings.h"
#include "app/Theme.h"
#include "core/Utf8.h"
#include "gateway/MqttSettings.h"
#include "link/Setting.h"
#include "platform/SteadyClock.h"

#include <initializer_list>

using zet::utf8;

GatewayKept::GatewayKept (Settings& sessionToServe) : session (sessionToServe) {}

GatewayKept::~GatewayKept()
{
    // Stops the gateway directly and not through GatewayKept::stop, which would remember it as not
    // to run; this way startRemembered brings it back the next time the program starts.
    gateway.stop();
}

// Every image is published once, as the intake takes it; the servers copy the
// board under a short lock, so the drain never waits for them.
void GatewayKept::linkCycle()
{
    if (! gateway.running())
        return;
    const auto& newest = session.imageIntake.lastValid();
    const auto number = session.imageIntake.lastValidNumber();
    // Compares image numbers, not contents: after a start publishedImage is 0, so image 7 is
    // published once and later cycles skip it until the number changes.
    if (newest && number != publishedImage)
    {
        board.publishImage (*newest, zet::steadyMilliseconds());
        publishedImage = number;
    }
    // Passed on in every cycle while the gateway runs, so a closed port shows even when no new
    // image comes.
    board.setPortOpen (session.portSeenOpen());
}

std::string GatewayKept::portName() const
{
    return "COM" + std::to_string (session.comPortNumber);
}

bool GatewayKept::start (const remembered::Values::Gateway& chosen, std::string& why)
{
    // A restart is a stop followed by a start, so any failure below leaves the gateway stopped,
    // while the remembered choices stay as they were.
    gateway.stop();
    auto choice = gateway::choiceOf (chosen, { juce::SystemStats::getComputerName().toStdString(), portName() }, why);
    if (! choice)
        return false;
    // The bridge's lines go into the message log ("Сообщения"), which takes them
    // from any thread; the bar and the widgets stay the message thread's. The log
    // outlives the gateway, which stops with this object.
    auto& messages = LogBar::getInstance()->messages;
    choice->log = [&messages] (const std::string& line) { messages.add (utf8 (line), juce::Time::currentTimeMillis()); };
    if (! gateway.start (*choice, why))
        return false;
    // Forgets what the previous run published, so the next linkCycle puts the newest image on the
    // board again even if its number has not changed.
    publishedImage = 0;
    // Remembers the choices as typed, not the resolved ones, so the computer and port names are
    // taken afresh at each start.
    auto kept = chosen;
    kept.running = true;
    RememberedSettings::program().change ([&] (remembered::Values& values) { values.gateway = kept; });
    return true;
}

void GatewayKept::stop()
{
    gateway.stop();
    // Only the running flag is cleared; the other choices stay for the dialog to show. If none
    // were ever remembered, there is nothing to change.
    RememberedSettings::program().change ([] (remembered::Values& values) {
        if (values.gateway)
            values.gateway->running = false;
    });
}

juce::String GatewayKept::stateText() const
{
    return gateway.running() ? utf8 (gateway.stateText()) : utf8 ("Шлюз не запущен");
}

remembered::Values::Gateway GatewayKept::choices() const
{
    const auto& values = RememberedSettings::program().values();
    return values.gateway ? *values.gateway : remembered::Values::Gateway {};
}

// Does nothing if the gateway already runs. A failed start leaves the remembered running flag set,
// so the next program start tries again.
void GatewayKept::startRemembered()
{
    const auto chosen = choices();
    if (! chosen.running || gateway.running())
        return;
    std::string why;
    if (! start (chosen, why))
        showOnStatusBar (utf8 ("Шлюз SCADA не запущен: ") + utf8 (why));
}

// ---------------------------------------------------------------------------

namespace
{
constexpr int labelWidth = 170, rowHeight = 28, formWidth = 520, margin = 12;
// Indexed by the same row numbers that resized() uses. Empty entries are rows 0, 2 and 6, where a
// toggle carries its own text.
const char* const rowLabels[] = { "", "Адрес и порт:", "", "Брокер:", "Объект (site):", "Терминал:", "", "Публикаций в секунду:" };
constexpr int rowCount = 8;

juce::Component::SafePointer<juce::DialogWindow>& shownWindow()
{
    // The safe pointer turns null when the dialog is deleted, so a closed dialog needs no cleanup
    // here and counts as none open.
    static juce::Component::SafePointer<juce::DialogWindow> window;
    return window;
}
} // namespace

GatewayForm::GatewayForm (GatewayKept& gatewayToRun) : gateway (gatewayToRun)
{
    using theme::place;
    place (*this, modbusToggle, std::make_unique<juce::ToggleButton> (utf8 ("Modbus TCP (чтение регистров, запись запрещена)")));
    place (*this, modbusAddressEditor, std::make_unique<juce::TextEditor> ("modbusAddress"));
    place (*this, mqttToggle, std::make_unique<juce::ToggleButton> (utf8 ("MQTT")));
    place (*this, mqttUrlEditor, std::make_unique<juce::TextEditor> ("mqttUrl"));
    place (*this, siteEditor, std::make_unique<juce::TextEditor> ("site"));
    place (*this, terminalEditor, std::make_unique<juce::TextEditor> ("terminal"));
    terminalEditor->setTextToShowWhenEmpty (utf8 ("имя COM-порта"), theme::hintText);
    place (*this, sparkplugToggle, std::make_unique<juce::ToggleButton> (utf8 ("Sparkplug B (spBv1.0/…)")));
    place (*this, rateEditor, std::make_unique<juce::TextEditor> ("rate"));
    // Limits typing to three digits, which still lets through 0 and 101 to 999; typedChoices
    // checks the range.
    rateEditor->setInputRestrictions (3, "0123456789");
    // The broker's user name and password are never typed here: they stay in a file only its owner reads.
    place (*this, credentialsLabel, theme::makeLabel (utf8 ("Имя и пароль брокера, если нужны: файл ") + utf8 (gateway::defaultCredentialsFile()) + utf8 (", доступный только владельцу"), theme::font (13.0f), juce::Justification::topLeft));
    credentialsLabel->setMinimumHorizontalScale (1.0f); // two lines rather than squeezed
    place (*this, stateLabel, theme::makeLabel ({}, theme::font (14.0f), juce::Justification::topLeft));
    place (*this, startButton, theme::makeButton (utf8 ("Запустить")));
    place (*this, stopButton, theme::makeButton (utf8 ("Остановить")));
    place (*this, closeButton, theme::makeButton (utf8 ("Закрыть")));
    for (auto* toggle : { modbusToggle.get(), mqttToggle.get(), sparkplugToggle.get() })
        toggle->setColour (juce::ToggleButton::textColourId, theme::textColour);

    startButton->onClick = [this] {
        // When this is empty, typedChoices has already shown the reason, so nothing more is said
        // and a running gateway is left alone.
        const auto chosen = typedChoices();
        if (! chosen)
            return;
        std::string why;
        if (gateway.start (*chosen, why))
        {
            // An old fault must go first, since showState prefers it to the gateway's state.
            fault.clear();
            showOnStatusBar (utf8 ("Шлюз SCADA запущен: ") + gateway.stateText());
        }
        else
            sayFault (utf8 ("Шлюз SCADA не запущен: ") + utf8 (why));
        showState();
    };
    stopButton->onClick = [this] {
        gateway.stop();
        fault.clear();
        showOnStatusBar (utf8 ("Шлюз SCADA остановлен"));
        showState();
    };
    closeButton->onClick = [this] {
        // Hidden, the dialog leaves the modal state and is deleted after this call returns.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->setVisible (false);
    };
    show (gateway.choices());
    showState();
    // Gives 520 by 8 * 28 + 140 = 364 pixels. The call runs resized(), which dereferences the
    // widgets, so it has to come after all of them are made.
    setSize (formWidth, rowCount * rowHeight + 140);
    // The gateway's state can change without a click, so the form reads it again twice a second.
    startTimer (refreshMs);
}

GatewayForm::~GatewayForm()
{
    // Ends the callbacks before the widgets that showState uses are destroyed.
    stopTimer();
}

void GatewayForm::show (const remembered::Values::Gateway& chosen)
{
    modbusToggle->setToggleState (chosen.modbus, juce::dontSendNotification);
    modbusAddressEditor->setText (utf8 (chosen.modbusAddress), false);
    mqttToggle->setToggleState (chosen.mqtt, juce::dontSendNotification);
    mqttUrlEditor->setText (utf8 (chosen.mqttUrl), false);
    siteEditor->setText (utf8 (chosen.site), false);
    terminalEditor->setText (utf8 (chosen.terminal), false);
    sparkplugToggle->setToggleState (chosen.sparkplug, juce::dontSendNotification);
    rateEditor->setText (juce::String (chosen.publishesPerSecond), false);
}

// Leaves the running flag alone, as GatewayKept::start sets it. Only the rate is checked here; the
// addresses and names are merely trimmed and are judged when the gateway starts.
std::optional<remembered::Values::Gateway> GatewayForm::typedChoices()
{
    const auto text = [] (const juce::TextEditor& editor) { return editor.getText().trim().toStdString(); };
    remembered::Values::Gateway chosen;
    chosen.modbus = modbusToggle->getToggleState();
    chosen.modbusAddress = text (*modbusAddressEditor);
    chosen.mqtt = mqttToggle->getToggleState();
    chosen.mqttUrl = text (*mqttUrlEditor);
    chosen.site = text (*siteEditor);
    chosen.terminal = text (*terminalEditor);
    chosen.sparkplug = sparkplugToggle->getToggleState();
    const auto rate = rateEditor->getText().trim();
    // The empty check is needed because containsOnly is true for an empty text. "0" and "101" are
    // refused, "007" is taken as 7.
    if (! rate.containsOnly ("0123456789") || rate.isEmpty() || rate.getIntValue() < 1 || rate.getIntValue() > 100)
    {
        sayFault (utf8 ("Публикаций в секунду: ") + rate + utf8 (" не принято, допустимо от 1 до 100"));
        return std::nullopt;
    }
    chosen.publishesPerSecond = rate.getIntValue();
    return chosen;
}

void GatewayForm::sayFault (const juce::String& text)
{
    // Kept in a member because the timer redraws the state line: a text set only on the label
    // would be gone within half a second. It stays until a start succeeds or the stop button is
    // pressed.
    fault = text;
    showOnStatusBar (text);
    showState();
}

void GatewayForm::showState()
{
    const bool running = gateway.running();
    stateLabel->setText (fault.isNotEmpty() ? fault : gateway.stateText(), juce::dontSendNotification);
    stateLabel->setColour (juce::Label::textColourId, fault.isNotEmpty() ? theme::faultText : theme::textColour);
    // The same button serves both cases, because GatewayKept::start stops a running gateway first.
    startButton->setButtonText (running ? utf8 ("Перезапустить") : utf8 ("Запустить"));
    stopButton->setEnabled (running);
}

void GatewayForm::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);
    g.setColour (theme::textColour);
    g.setFont (theme::font (14.0f));
    for (int row = 0; row < rowCount; ++row)
        if (*rowLabels[row] != 0)
            g.drawText (utf8 (rowLabels[row]), margin + 20, margin + row * rowHeight, labelWidth - 20, 24, juce::Justification::centredLeft);
}

void GatewayForm::resized()
{
    const int fieldX = margin + labelWidth, fieldWidth = getWidth() - fieldX - margin;
    const auto rowY = [] (int row) { return margin + row * rowHeight; };
    modbusToggle->setBounds (margin, rowY (0), getWidth() - 2 * margin, 24);
    modbusAddressEditor->setBounds (fieldX, rowY (1), fieldWidth, 24);
    mqttToggle->setBounds (margin, rowY (2), getWidth() - 2 * margin, 24);
    mqttUrlEditor->setBounds (fieldX, rowY (3), fieldWidth, 24);
    siteEditor->setBounds (fieldX, rowY (4), fieldWidth, 24);
    terminalEditor->setBounds (fieldX, rowY (5), fieldWidth, 24);
    sparkplugToggle->setBounds (fieldX, rowY (6), fieldWidth, 24);
    rateEditor->setBounds (fieldX, rowY (7), 60, 24);
    // Below the eight rows, at the form's height of 364: this label covers y 236 to 270, the state
    // 272 to 316, and the buttons 328 to 352.
    credentialsLabel->setBounds (margin, rowY (rowCount), getWidth() - 2 * margin, 34);
    stateLabel->setBounds (margin, rowY (rowCount) + 36, getWidth() - 2 * margin, 44);
    // The buttons are placed from the right, each from its neighbour's left edge, so this order
    // matters: at width 520 they start at x = 418, 300 and 162.
    closeButton->setBounds (getWidth() - margin - 90, getHeight() - 36, 90, 24);
    stopButton->setBounds (closeButton->getX() - 8 - 110, getHeight() - 36, 110, 24);
    startButton->setBounds (stopButton->getX() - 8 - 130, getHeight() - 36, 130, 24);
}

void openGatewayDialog (Workplace& workplace, juce::Component* around)
{
    // A reference to the shared pointer, so the assignment at the end records the new dialog for
    // later calls.
    auto& window = shownWindow();
    if (window != nullptr)
    {
        window->toFront (true);
        return;
    }
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = utf8 ("Шлюз SCADA");
    // The dialog owns the form and deletes it, while the form only refers to the GatewayKept held
    // by the workplace, which must outlive the dialog.
    options.content.setOwned (new GatewayForm (*workplace.keep<GatewayKept>()));
    options.componentToCentreAround = around;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    window = options.launchAsync();
}

juce::DialogWindow* openGatewayWindow()
{
    return shownWindow().getComponent();
}
