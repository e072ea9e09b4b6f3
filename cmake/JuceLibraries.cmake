# JUCE's modules, compiled once into two static libraries, straight from the
# module folder (the same files on every platform, the cross build included):
#   zet_juce_core - juce_core: strings, files, threads, time; no message loop, no windows
#   zet_juce_gui  - the message loop, graphics and components on top of it
# The console programs and the lower layers take only the first.

set(ZET_JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "Folder of JUCE's module sources")
if(NOT EXISTS ${ZET_JUCE_MODULES_DIR}/juce_core/juce_core.cpp)
    message(FATAL_ERROR "JUCE's modules are not in ${ZET_JUCE_MODULES_DIR} (Debian package juce-modules-source)")
endif()

set(ZET_JUCE_GUI_MODULES juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)

# On Linux every window of JUCE 7.0.5 keeps a vertical-blank timer running at the
# display's rate for as long as it exists, drawing or not: some 150 wake-ups a
# second of an idle program. juce_gui_basics is compiled from a copy in the build
# folder in which the timer rests while the window has nothing to draw and starts
# again with the next repaint (cmake/JuceLinuxVBlank.cmake makes the copy and
# fails the configure step when the framework's text is not the one it expects).
set(ZET_JUCE_PATCHED_DIR ${CMAKE_BINARY_DIR}/juce-patched)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(${CMAKE_CURRENT_LIST_DIR}/JuceLinuxVBlank.cmake)
    zet_juce_vblank_resting_copy(${ZET_JUCE_MODULES_DIR} ${ZET_JUCE_PATCHED_DIR})
    set(ZET_JUCE_PATCHED_MODULES juce_gui_basics)
endif()

function(zet_juce_library target)
    set(sources)
    set(available)
    foreach(module IN LISTS ARGN)
        if(module IN_LIST ZET_JUCE_PATCHED_MODULES)
            list(APPEND sources ${ZET_JUCE_PATCHED_DIR}/${module}/${module}.cpp)
        else()
            list(APPEND sources ${ZET_JUCE_MODULES_DIR}/${module}/${module}.cpp)
        endif()
        list(APPEND available JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} SYSTEM PUBLIC ${ZET_JUCE_MODULES_DIR})
    target_compile_definitions(${target} PUBLIC ${available})
    target_compile_options(${target} PRIVATE -w)
endfunction()

zet_juce_library(zet_juce_core juce_core)
# No "JUCE v7.0.5" line on standard error at start in Debug builds: a console
# program's standard error holds its own lines only (a script reads them).
target_compile_definitions(zet_juce_core PUBLIC
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)

zet_juce_library(zet_juce_gui ${ZET_JUCE_GUI_MODULES})
target_link_libraries(zet_juce_gui PUBLIC zet_juce_core)

if(WIN32)
    # Debian's JUCE leaves zlib, libpng and libjpeg to the system: for Windows they
    # come from the cross-built dependencies (scripts/windows/build-deps.sh).
    find_library(ZET_WIN_ZLIB NAMES libz.a REQUIRED)
    find_library(ZET_WIN_PNG NAMES libpng16.a libpng.a REQUIRED)
    find_library(ZET_WIN_JPEG NAMES libjpeg.a REQUIRED)
    find_path(ZET_WIN_IMAGE_INCLUDE NAMES jpeglib.h png.h zlib.h REQUIRED)
    target_compile_options(zet_juce_core PUBLIC -Wa,-mbig-obj)
    target_link_libraries(zet_juce_core PUBLIC ${ZET_WIN_ZLIB}
        uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm)
    target_include_directories(zet_juce_core PRIVATE ${ZET_WIN_IMAGE_INCLUDE})
    target_include_directories(zet_juce_gui PRIVATE ${ZET_WIN_IMAGE_INCLUDE})
    target_link_libraries(zet_juce_gui PUBLIC ${ZET_WIN_PNG} ${ZET_WIN_JPEG} ${ZET_WIN_ZLIB} dxgi)
else()
    find_package(PkgConfig REQUIRED)
    find_package(Threads REQUIRED)
    pkg_check_modules(ZET_ZLIB REQUIRED IMPORTED_TARGET zlib)
    pkg_check_modules(ZET_JUCE_GRAPHICS_DEPS REQUIRED IMPORTED_TARGET freetype2 libpng libjpeg)
    target_compile_definitions(zet_juce_core PUBLIC LINUX=1)
    target_link_libraries(zet_juce_core PUBLIC PkgConfig::ZET_ZLIB Threads::Threads rt ${CMAKE_DL_LIBS})
    target_compile_definitions(zet_juce_gui PUBLIC
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=0
        JUCE_USE_XSHM=1
        JUCE_USE_XRENDER=0
        JUCE_USE_XCURSOR=1)
    target_link_libraries(zet_juce_gui PUBLIC PkgConfig::ZET_JUCE_GRAPHICS_DEPS)
endif()
