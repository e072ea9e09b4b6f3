#ifdef _WIN32

#include "serial/PortNames.h"
#include "platform/Win32Support.h"

#include <initguid.h> // GUID_DEVCLASS_PORTS defined here, not only declared
#include <devguid.h>
#include <setupapi.h>

#include <vector>

namespace xserial
{
namespace
{
// The COM name the port driver gives the device ("COM5"), kept in its device key.
std::wstring comNameOf (HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    const HKEY key = SetupDiOpenDevRegKey (devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[64] {};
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
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (SetupDiGetDeviceRegistryPropertyW (devices, &device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*> (name.data()),
                                               static_cast<DWORD> ((name.size() - 1) * sizeof (wchar_t)), &needed))
            return name.data();
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed > 64 * 1024)
            break;
        name.assign (needed / sizeof (wchar_t) + 2, L'\0');
    }
    return {};
}
} // namespace

std::string adapterNameForPort (int number)
{
    // The Ports class holds every device that the system gives a COM number.
    const HDEVINFO devices = SetupDiGetClassDevsW (&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return {};
    const std::wstring wanted = L"COM" + std::to_wstring (number);
    std::wstring name;
    SP_DEVINFO_DATA device {};
    device.cbSize = sizeof (device);
    for (DWORD index = 0; name.empty() && SetupDiEnumDeviceInfo (devices, index, &device); ++index)
        if (_wcsicmp (comNameOf (devices, device).c_str(), wanted.c_str()) == 0)
            name = friendlyNameOf (devices, device);
    SetupDiDestroyDeviceInfoList (devices);
    return zet::toUtf8 (name);
}
} // namespace xserial

#endif
