#!/bin/sh
# Cross-compiles the Win32 serial layer and the serial port class with mingw-w64
# and links them into a small program, so the Windows code cannot rot unnoticed.
# Exits non-zero on any error or warning; skips when the cross compiler is missing.
set -u
compiler=${MINGW_CXX:-x86_64-w64-mingw32-g++}
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "check-win32: skipped ($compiler not installed; Debian package g++-mingw-w64-x86-64-posix)"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags="-std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers -Werror -I$root/src"

cat > "$work/main.cpp" <<'PROGRAM'
#include "serial/xserial.h"
int main()
{
    xserial::ComPort::printListSerialPorts();
    xserial::ComPort port (3, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE);
    uint8_t byte = 0;
    return port.getStateComPort() && port.write (&byte, 1) && port.read (&byte, 1) >= 0 && port.bytesToRead() == 0 ? 0 : 1;
}
PROGRAM

for unit in "$root/src/serial/SerialWin32.cpp" "$root/src/serial/xserial.cpp" "$work/main.cpp"; do
    if ! "$compiler" $flags -c "$unit" -o "$work/$(basename "$unit" .cpp).o" 2>"$work/errors"; then
        cat "$work/errors"
        echo "check-win32: FAILED compiling $(basename "$unit")"
        exit 1
    fi
done
if ! "$compiler" "$work"/*.o -static -o "$work/serial-check.exe" 2>"$work/errors"; then
    cat "$work/errors"
    echo "check-win32: FAILED linking"
    exit 1
fi
echo "check-win32: OK (SerialWin32.cpp and xserial.cpp compile and link with $compiler)"
