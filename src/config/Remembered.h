#pragma once

// What the configurator remembers between runs for the engineer's comfort, in one
// small JSON file of the settings folder: the last COM port with the adapter it
// led to, the folders the file dialogs were last left in, the window's scale and
// its position. Nothing of it is needed: a missing file, or one that cannot be
// read as this (damaged, cut short, another program's), is simply no memory, and
// a member of the wrong kind is left out alone.
//
// {"port": {"number": 3, "adapter": "/dev/serial/by-id/usb-FTDI_…"},
//  "folders": {"wp": "/home/…"}, "scale": 125, "window": {"x": 100, "y": 80},
//  "gateway": {"running": true, "modbus": true, "modbusAddress": "127.0.0.1:502", "mqtt": false,
//              "mqttUrl": "mqtt://127.0.0.1:1883", "site": "…", "terminal": "", "sparkplug": false,
//              "publishesPerSecond": 2}}

#include <map>
#include <optional>
#include <string>

namespace remembered
{
struct Values
{
    struct Port
    {
        int number = 0;      // COM<number>, 1..255
        std::string adapter; // the device it led to (a persistent name where it has one)
    };
    std::optional<Port> port;
    std::map<std::string, std::string> folders; // a dialog's kind -> the folder it was left in
    std::optional<int> scalePercent;            // one of the offered scales
    struct Position
    {
        int x = 0, y = 0;
    };
    std::optional<Position> window; // the main window's top-left corner on the desktop
    // The SCADA gateway the window runs: what the user chose in its dialog, and
    // whether it ran when the program closed (it starts again with the program).
    struct Gateway
    {
        bool running = false;
        bool modbus = true;
        std::string modbusAddress = "127.0.0.1:502";
        bool mqtt = false;
        std::string mqttUrl = "mqtt://127.0.0.1:1883";
        std::string site;
        std::string terminal; // empty: the COM port's name
        bool sparkplug = false;
        int publishesPerSecond = 2; // per platform

        bool operator== (const Gateway& other) const;
    };
    std::optional<Gateway> gateway;

    bool operator== (const Values& other) const;
};

// The scales offered, in per cent.
inline constexpr int scales[] { 100, 125, 150, 200 };
bool isOfferedScale (int percent);

// The file's text, and back: what is not there or not of its kind is left out.
std::string textOf (const Values& values);
Values valuesOf (const std::string& text);

// <settings folder>/remembered.json; none without a settings folder.
std::string fileIn (const std::string& settingsFolder);

// The file's values; none when there is no path, or the file is missing, a link, not
// a small regular file, or damaged.
Values load (const std::string& path);

// Writes the values into a new file beside `path` (created exclusively, not
// through a link, every write checked) and renames it over `path`, so a failed
// write leaves the previous file as it was. The folder is made when missing.
// false with the reason in plain Russian. No path: nothing is written (true).
bool save (const std::string& path, const Values& values, std::string& why);
} // namespace remembered
