#pragma once

#include "app/Workplace.h"
#include "config/Remembered.h"
#include "gateway/Gateway.h"
#include "gateway/LiveBoard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The SCADA gateway the window runs while it is open ("Шлюз SCADA…"): only one
// program can hold the port, so the window serves the same Modbus registers and
// MQTT topics as `zet-cli gateway` would. It lives in the workplace, beyond every
// page; each drain of the frame dispatcher hands it the newest valid image.
class GatewayKept : public Workplace::Kept
{
public:
    explicit GatewayKept (Settings& session);
    ~GatewayKept() override;

    void linkCycle() override;

    // Starts the gateway with these choices and remembers them (running); false with
    // `why` when it could not start. What the MQTT bridge says while it runs goes
    // into the message log.
    bool start (const remembered::Values::Gateway& chosen, std::string& why);
    // Stops it and remembers that it is not to run.
    void stop();
    bool running() const { return gateway.running(); }

    // What runs now, or that nothing does.
    juce::String stateText() const;
    // What the dialog shows first: the choices of the last run, or the defaults.
    remembered::Values::Gateway choices() const;

    // The program starts: the gateway runs again when it ran when the program closed.
    // A failure is said on the status bar.
    void startRemembered();

private:
    std::string portName() const;

    Settings& session;
    gateway::LiveBoard board;
    gateway::Gateway gateway { board };
    uint64_t publishedImage = 0;
};

// The dialog's content: what to serve, and "Запустить" / "Остановить".
class GatewayForm : public juce::Component,
                    private juce::Timer
{
public:
    explicit GatewayForm (GatewayKept& gateway);
    ~GatewayForm() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // What the fields say now; nothing, with the reason on the form, when a typed number is not one.
    std::optional<remembered::Values::Gateway> typedChoices();
    void showState();

    std::unique_ptr<juce::ToggleButton> modbusToggle, mqttToggle, sparkplugToggle;
    std::unique_ptr<juce::TextEditor> modbusAddressEditor, mqttUrlEditor, siteEditor, terminalEditor, rateEditor;
    std::unique_ptr<juce::Label> credentialsLabel, stateLabel;
    std::unique_ptr<juce::TextButton> startButton, stopButton, closeButton;

    static constexpr int refreshMs = 500;

private:
    void timerCallback() override { showState(); }
    void show (const remembered::Values::Gateway& chosen);
    void sayFault (const juce::String& text);

    GatewayKept& gateway;
    juce::String fault;
};

// Opens the dialog (or brings it to the front), centred on `around`.
void openGatewayDialog (Workplace& workplace, juce::Component* around);
// The dialog open now, for the tests; nullptr when none is.
juce::DialogWindow* openGatewayWindow();
