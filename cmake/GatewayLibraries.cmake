# The libraries of the SCADA gateway, as three targets that every user links:
#   zet_modbus      libmodbus (Modbus TCP server); `#include <modbus.h>` or <modbus/modbus.h>
#   zet_mosquitto   libmosquitto (MQTT client, with TLS); `#include <mosquitto.h>`
#   zet_nanopb      nanopb's runtime (the Sparkplug B payloads); `#include <pb_encode.h>`
# On Linux they are Debian's (libmodbus-dev and libmosquitto-dev through pkg-config,
# libnanopb-dev's static runtime); on Windows the static archives that
# scripts/windows/build-deps.sh cross-builds into ZET_WINDOWS_DEPS (libmosquitto on
# OpenSSL's static libraries), with the Windows libraries those archives call.

add_library(zet_modbus INTERFACE)
add_library(zet_mosquitto INTERFACE)
add_library(zet_nanopb INTERFACE)

# nanopb's CMake package, Debian's or the cross-built one (the toolchain file finds
# packages only in the deps prefix).
find_package(nanopb CONFIG REQUIRED)
target_link_libraries(zet_nanopb INTERFACE nanopb::protobuf-nanopb-static)

if(WIN32)
    find_library(ZET_WIN_MODBUS NAMES libmodbus.a REQUIRED)
    find_path(ZET_WIN_MODBUS_INCLUDE modbus.h PATH_SUFFIXES modbus REQUIRED)
    get_filename_component(modbus_include_parent ${ZET_WIN_MODBUS_INCLUDE} DIRECTORY)
    target_include_directories(zet_modbus INTERFACE ${ZET_WIN_MODBUS_INCLUDE} ${modbus_include_parent})
    target_link_libraries(zet_modbus INTERFACE ${ZET_WIN_MODBUS} ws2_32)

    find_library(ZET_WIN_MOSQUITTO NAMES libmosquitto_static.a REQUIRED)
    find_library(ZET_WIN_SSL NAMES libssl.a REQUIRED)
    find_library(ZET_WIN_CRYPTO NAMES libcrypto.a REQUIRED)
    find_path(ZET_WIN_MOSQUITTO_INCLUDE mosquitto.h REQUIRED)
    target_include_directories(zet_mosquitto INTERFACE ${ZET_WIN_MOSQUITTO_INCLUDE})
    # Without LIBMOSQUITTO_STATIC the header declares every function imported from a DLL.
    target_compile_definitions(zet_mosquitto INTERFACE LIBMOSQUITTO_STATIC)
    # What OpenSSL's static libraries call (its pkg-config file's Libs.private: ws2_32,
    # gdi32, crypt32); libmosquitto's thread is a mingw posix thread.
    target_link_libraries(zet_mosquitto INTERFACE ${ZET_WIN_MOSQUITTO} ${ZET_WIN_SSL} ${ZET_WIN_CRYPTO}
                                                  ws2_32 crypt32 gdi32 Threads::Threads)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ZET_MODBUS REQUIRED IMPORTED_TARGET libmodbus)
    pkg_check_modules(ZET_MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)
    target_link_libraries(zet_modbus INTERFACE PkgConfig::ZET_MODBUS)
    target_link_libraries(zet_mosquitto INTERFACE PkgConfig::ZET_MOSQUITTO)
endif()
