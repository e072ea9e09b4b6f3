/*
 * Answers two questions about a COM number on Windows: what the system calls its adapter, and
 * which latency timer its FTDI driver has stored. Both work backwards, walking the candidate
 * devices and comparing each one's PortName value with "COM<number>". The name comes from the
 * device list of the setup API, the timer from a two-level walk of the registry. A failed lookup
 * yields an empty string or nothing, so callers get no reason.
 */
#ifdef _WIN32

#include "serial/PortNames.h"
#include "platform/Win32Support.h"

#include <initguid.h> // GUID_DEVCLASS_PORTS defined here, not only declared
#include <devguid.h>
#include <setupapi.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace xserial
{
namespace
{
// The COM name the port driver gives the device ("COM5"), kept in its device key.
std::wstring comNameOf (HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    // Failure is reported as INVALID_HANDLE_VALUE, not as a null key.
    const HKEY key = SetupDiOpenDevRegKey (devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[64] {};
    // One character of the zeroed buffer is held back, so the name ends in a zero even if the
    // registry stored it without one.
    DWORD type = 0, size = sizeof (name) - sizeof (wchar_t);
    const bool read = RegQueryValueExW (key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*> (name), &size) == ERROR_SUCCESS
                   && type == REG_SZ;
    RegCloseKey (key);
    return read ? std::wstring (name) : std::wstring();
}

std::wstring friendlyNameOf (HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    std::vector<wchar_t> name (256);
    DWORD needed = 0;
    // The second attempt uses the size that the first one reported.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (SetupDiGetDeviceRegistryPropertyW (devices, &device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*> (name.data()),
                                               static_cast<DWORD> ((name.size() - 1) * sizeof (wchar_t)), &needed))
            return name.data();
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed > 64 * 1024)
            break;
        // The size is in bytes: 600 needed gives 302 characters, of which 301 (602 bytes) are
        // offered and the last stays zero.
        name.assign (needed / sizeof (wchar_t) + 2, L'\0');
    }
    return {};
}
} // namespace

namespace
{
// The names of the subkeys of `key`, in the registry's order.
std::vector<std::wstring> subkeysOf (HKEY key)
{
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256] {};
        // Counted in characters, unlike the byte sizes of the value queries; the call replaces it
        // with the name's length, so it is set afresh each round.
        DWORD size = static_cast<DWORD> (std::size (name));
        const LONG result = RegEnumKeyExW (key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) // ERROR_NO_MORE_ITEMS at the end
            break;
        names.emplace_back (name, size);
    }
    return names;
}

std::wstring stringValue (HKEY key, const wchar_t* name)
{
    wchar_t text[64] {};
    DWORD type = 0, size = sizeof (text) - sizeof (wchar_t);
    if (RegQueryValueExW (key, name, nullptr, &type, reinterpret_cast<BYTE*> (text), &size) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    return text;
}

std::optional<unsigned> dwordValue (HKEY key, const wchar_t* name)
{
    DWORD value = 0, type = 0, size = sizeof (value);
    if (RegQueryValueExW (key, name, nullptr, &type, reinterpret_cast<BYTE*> (&value), &size) != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return static_cast<unsigned> (value);
}
} // namespace

// The first instance whose PortName matches decides the answer: if its LatencyTimer cannot be
// read, the result is nothing and no further device is tried. The caller keeps ownership of
// busKey.
std::optional<unsigned> ftdiLatencyTimerMsUnder (HKEY busKey, int number)
{
    const std::wstring wanted = L"COM" + std::to_wstring (number);
    for (const auto& device : subkeysOf (busKey))
    {
        HKEY deviceKey = nullptr;
        if (RegOpenKeyExW (busKey, device.c_str(), 0, KEY_READ, &deviceKey) != ERROR_SUCCESS)
            continue;
        std::optional<unsigned> found;
        bool portFound = false;
        for (const auto& instance : subkeysOf (deviceKey))
        {
            HKEY parameters = nullptr;
            if (RegOpenKeyExW (deviceKey, (instance + L"\\Device Parameters").c_str(), 0, KEY_READ, &parameters) != ERROR_SUCCESS)
                continue;
            // A missing PortName reads as an empty string, which cannot match.
            portFound = _wcsicmp (stringValue (parameters, L"PortName").c_str(), wanted.c_str()) == 0;
            if (portFound)
                found = dwordValue (parameters, L"LatencyTimer");
            RegCloseKey (parameters);
            if (portFound)
                break;
        }
        RegCloseKey (deviceKey);
        if (portFound)
            return found;
    }
    return std::nullopt;
}

std::optional<unsigned> ftdiLatencyTimerMs (int number)
{
    HKEY bus = nullptr;
    if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS", 0, KEY_READ, &bus) != ERROR_SUCCESS)
        return std::nullopt; // no FTDI adapter was ever here
    const auto found = ftdiLatencyTimerMsUnder (bus, number);
    RegCloseKey (bus);
    return found;
}

std::string adapterNameForPort (int number)
{
    // The Ports class holds every device that the system gives a COM number.
    const HDEVINFO devices = SetupDiGetClassDevsW (&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return {};
    const std::wstring wanted = L"COM" + std::to_wstring (number);
    std::wstring name;
    SP_DEVINFO_DATA device {};
    // The setup API rejects the structure unless its size is filled in first.
    device.cbSize = sizeof (device);
    // A matching device without a friendly name leaves `name` empty, so the search goes on.
    for (DWORD index = 0; name.empty() && SetupDiEnumDeviceInfo (devices, index, &device); ++index)
        if (_wcsicmp (comNameOf (devices, device).c_str(), wanted.c_str()) == 0)
            name = friendlyNameOf (devices, device);
    SetupDiDestroyDeviceInfoList (devices);
    return zet::toUtf8 (name);
}
} // namespace xserial

#endif
