// The FTDI adapter's latency timer as the link page reads it, checked under Wine: a
// bus key laid out as HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS is written under the
// test's own key of HKCU (no administrator needed) and read back by COM name. What a
// real FTDI driver writes there, and that Device Manager's "Таймер задержки (мс)" is
// this value, only a real Windows with an FTDI adapter shows.

#include "serial/PortNames.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace
{
const wchar_t* const testBus = L"Software\\zet-configurator-tests\\FTDIBUS";

// One instance of a device: its Device Parameters with PortName and, when given, LatencyTimer.
void writeInstance (const std::wstring& device, const std::wstring& instance, const wchar_t* portName, std::optional<DWORD> latency)
{
    const std::wstring path = std::wstring (testBus) + L"\\" + device + L"\\" + instance + L"\\Device Parameters";
    HKEY key = nullptr;
    ASSERT_EQ (RegCreateKeyExW (HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD> ((std::wcslen (portName) + 1) * sizeof (wchar_t));
    EXPECT_EQ (RegSetValueExW (key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*> (portName), bytes), ERROR_SUCCESS);
    if (latency)
    {
        EXPECT_EQ (RegSetValueExW (key, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*> (&*latency), sizeof (DWORD)),
                   ERROR_SUCCESS);
    }
    RegCloseKey (key);
}
} // namespace

TEST (FtdiLatencyTimer, IsReadFromTheInstanceOfTheChosenPort)
{
    RegDeleteTreeW (HKEY_CURRENT_USER, testBus);
    writeInstance (L"VID_0403+PID_6001+A1B2C3D4A", L"0000", L"COM5", 16);
    writeInstance (L"VID_0403+PID_6001+A1B2C3D4A", L"0001", L"COM6", 1);
    writeInstance (L"VID_0403+PID_6015+DN05XYZ9A", L"0000", L"com12", 4);
    writeInstance (L"VID_0403+PID_6015+DN05XYZ9B", L"0000", L"COM7", std::nullopt);

    HKEY bus = nullptr;
    ASSERT_EQ (RegOpenKeyExW (HKEY_CURRENT_USER, testBus, 0, KEY_READ, &bus), ERROR_SUCCESS);
    EXPECT_EQ (xserial::ftdiLatencyTimerMsUnder (bus, 5), std::optional<unsigned> (16));
    EXPECT_EQ (xserial::ftdiLatencyTimerMsUnder (bus, 6), std::optional<unsigned> (1));
    EXPECT_EQ (xserial::ftdiLatencyTimerMsUnder (bus, 12), std::optional<unsigned> (4)) << "COM names compare without case";
    EXPECT_EQ (xserial::ftdiLatencyTimerMsUnder (bus, 7), std::nullopt) << "no LatencyTimer value";
    EXPECT_EQ (xserial::ftdiLatencyTimerMsUnder (bus, 1), std::nullopt) << "no such port";
    RegCloseKey (bus);
    EXPECT_EQ (RegDeleteTreeW (HKEY_CURRENT_USER, testBus), ERROR_SUCCESS);

    // The prefix's own registry has no FTDI bus: nothing to say of any port.
    EXPECT_EQ (xserial::ftdiLatencyTimerMs (5), std::nullopt);
}
