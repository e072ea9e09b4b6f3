# Cross-compiles for Windows x64 with Debian's mingw-w64 (posix threads).
#
#   cmake -S . -B build-win -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DZET_WINDOWS_DEPS="$(scripts/windows/build-deps.sh)"
#
# ZET_WINDOWS_DEPS (cache variable, or the environment variable of the same name)
# is the prefix of the cross-built libraries (zlib, libpng, libjpeg, libsodium,
# libmodbus, OpenSSL, libmosquitto, GoogleTest, nlohmann json). Programs are linked statically, so an .exe imports
# only Windows' own DLLs; Wine runs the tests (the cross-compiling emulator, in the
# prefix of scripts/windows/wine-env.sh; ZET_WINE_PREFIX chooses another).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZET_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZET_MINGW_TRIPLET}-windres)

if(NOT ZET_WINDOWS_DEPS AND DEFINED ENV{ZET_WINDOWS_DEPS})
    set(ZET_WINDOWS_DEPS "$ENV{ZET_WINDOWS_DEPS}")
endif()
set(ZET_WINDOWS_DEPS "${ZET_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built dependencies (scripts/windows/build-deps.sh)")
# try_compile projects get the toolchain file again, without the cache: pass the prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZET_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${ZET_MINGW_TRIPLET})
if(ZET_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${ZET_WINDOWS_DEPS}")
endif()
# Tools run on the build machine; libraries, headers and packages come only from the target roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must read the target's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${ZET_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Debug objects of JUCE exceed the default COFF section count.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")
# Static runtime (libgcc, libstdc++, winpthread): no mingw DLL travels with the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs (and gtest_discover_tests) run in the project's own Wine prefix, never in ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/windows/wine-env.sh;wine")
