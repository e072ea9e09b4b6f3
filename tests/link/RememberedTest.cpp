// What the configurator remembers between runs: the file's text both ways, a damaged
// or foreign file taken as no memory, and the write that never leaves half a file.
#include "config/Remembered.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Fills port, folder, scale, window and gateway together, so one round trip exercises them all.
// The Cyrillic path and site name and the negative window x make it cover non-ASCII text and
// signed numbers too. The scale must be one that is offered, because valuesOf drops others and the
// comparison would then fail.
remembered::Values someValues()
{
    remembered::Values values;
    values.port = remembered::Values::Port { 3, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" };
    values.folders["*.wp"] = "/home/инженер/Участок 3";
    values.scalePercent = 150;
    values.window = remembered::Values::Position { -40, 1210 };
    remembered::Values::Gateway gateway;
    gateway.running = true;
    gateway.mqtt = true;
    gateway.site = "Цех 2";
    gateway.publishesPerSecond = 5;
    values.gateway = gateway;
    return values;
}

// Reads in binary mode so that no line-ending translation hides a difference from textOf. A file
// that cannot be opened gives an empty string.
std::string contentOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}
} // namespace

TEST (Remembered, TheTextGivesBackWhatWasWritten)
{
    const auto values = someValues();
    EXPECT_TRUE (remembered::valuesOf (remembered::textOf (values)) == values);
    // Members that were never set must come back unset, not as zeros or empty objects.
    EXPECT_TRUE (remembered::valuesOf (remembered::textOf ({})) == remembered::Values {});
}

TEST (Remembered, ADamagedFileIsNoMemoryAndAWrongMemberIsLeftOutAlone)
{
    // The flags say which members survive reading. Text that does not parse, or whose top level is
    // an array, yields nothing, even when a complete port object precedes the cut. In a readable
    // object each member stands alone: port number 300 is dropped while scale 125 beside it stays,
    // and a port without its adapter, a scale of 130, a scale given as a string or a window
    // without y is lost by itself.
    const struct
    {
        const char* text;
        bool port, folder, scale, window;
    } cases[] {
        { "", false, false, false, false },
        { "{\"port\": {\"number\": 3, \"adapter\": \"x\"}, \"scale\": 1", false, false, false, false }, // cut short
        { "\x89PNG\r\n\x1a\n", false, false, false, false },
        { "[1, 2, 3]", false, false, false, false },
        { "{\"port\": {\"number\": 300, \"adapter\": \"x\"}, \"scale\": 125}", false, false, true, false },
        { "{\"port\": {\"number\": 3}, \"folders\": {\"*.wp\": 7}, \"scale\": 130, \"window\": {\"x\": 5, \"y\": 6}}", false, false, false, true },
        { "{\"port\": {\"number\": 3, \"adapter\": \"x\"}, \"folders\": {\"*.wp\": \"/a\"}, \"scale\": \"150\", \"window\": {\"x\": 5}}", true, true, false, false },
    };
    for (const auto& c : cases)
    {
        const auto values = remembered::valuesOf (c.text);
        EXPECT_EQ (values.port.has_value(), c.port) << c.text;
        // The folders are a map, not an optional, so being empty is what stands for absent.
        EXPECT_EQ (! values.folders.empty(), c.folder) << c.text;
        EXPECT_EQ (values.scalePercent.has_value(), c.scale) << c.text;
        EXPECT_EQ (values.window.has_value(), c.window) << c.text;
    }
}

TEST (Remembered, TheGatewaysMembersOfTheWrongKindKeepTheirDefaults)
{
    const auto values = remembered::valuesOf (R"({"gateway": {"running": "yes", "modbus": false, "modbusAddress": 502,
                                                  "site": "Цех 2", "publishesPerSecond": 1000}})");
    ASSERT_TRUE (values.gateway.has_value());
    // Comparing with a freshly built Gateway keeps the test valid if the defaults change.
    const remembered::Values::Gateway defaults;
    EXPECT_EQ (values.gateway->running, defaults.running);
    EXPECT_FALSE (values.gateway->modbus);
    EXPECT_EQ (values.gateway->modbusAddress, defaults.modbusAddress);
    EXPECT_EQ (values.gateway->site, "Цех 2");
    EXPECT_EQ (values.gateway->publishesPerSecond, defaults.publishesPerSecond);
    // A gateway that is not an object is left out altogether, not replaced by one full of
    // defaults.
    EXPECT_FALSE (remembered::valuesOf (R"({"gateway": [1]})").gateway.has_value());
}

TEST (Remembered, SavedIntoAFolderMadeForItReplacingTheFileWholeAndLoadedBack)
{
    const zet::test::ScratchFolder scratch ("zet-remembered");
    // Nothing here creates the "settings" folder, so the first save has to.
    const auto path = remembered::fileIn ((scratch.path / "settings").string());
    EXPECT_TRUE (remembered::load (path) == remembered::Values {}) << "a missing file is no memory";

    std::string why;
    ASSERT_TRUE (remembered::save (path, someValues(), why)) << why;
    auto changed = someValues();
    changed.scalePercent = 200;
    ASSERT_TRUE (remembered::save (path, changed, why)) << why;
    EXPECT_TRUE (remembered::load (path) == changed);
    // The byte comparison shows that nothing of the first save's text remains after the second.
    EXPECT_EQ (contentOf (path), remembered::textOf (changed));
    // Nothing else is left beside it.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (scratch.path / "settings"), {}), 1);

    // A folder where the file should be: the write fails and says why; nothing is left behind.
    const auto blocked = remembered::fileIn ((scratch.path / "blocked").string());
    // Makes a directory at the very path the file would take, so the write cannot succeed there.
    std::filesystem::create_directories (blocked);
    EXPECT_FALSE (remembered::save (blocked, someValues(), why));
    EXPECT_FALSE (why.empty());
    // The one entry is the blocking folder itself.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (scratch.path / "blocked"), {}), 1);
    EXPECT_TRUE (remembered::load (blocked) == remembered::Values {}) << "a folder is no file";
}

// Without a settings folder (no home or AppData found) there is no file: nothing is
// read or written, never a "remembered.json" at the root of the drive.
TEST (Remembered, NoSettingsFolderNoFile)
{
    const auto path = remembered::fileIn ("");
    EXPECT_EQ (path, "");
    std::string why;
    // Having nowhere to write counts as success, so a caller sees no error to report.
    EXPECT_TRUE (remembered::save (path, someValues(), why)) << why;
    EXPECT_TRUE (remembered::load (path) == remembered::Values {});
}

TEST (Remembered, OnlyTheOfferedScales)
{
    for (const int percent : remembered::scales)
        EXPECT_TRUE (remembered::isOfferedScale (percent));
    // 99 and 101 show that a scale must match exactly, and 175, between the accepted 150 and 200,
    // that lying within the range is not enough.
    for (const int percent : { 0, 99, 101, 175, 300, -100 })
        EXPECT_FALSE (remembered::isOfferedScale (percent));
}
