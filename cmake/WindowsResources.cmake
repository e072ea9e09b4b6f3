# The application icon (made from packaging/zet-configurator.svg) and the version
# information, compiled into a Windows program; the installer.
# The version of the programs and the installer: project(... VERSION x.y) gives x.y.0.
set(ZET_WINDOWS_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)

set(ZET_WINDOWS_ICON ${CMAKE_BINARY_DIR}/windows/zet-configurator.ico)
add_custom_command(OUTPUT ${ZET_WINDOWS_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/make-icon.sh ${ZET_WINDOWS_ICON}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/zet-configurator.svg ${CMAKE_SOURCE_DIR}/packaging/windows/make-icon.sh
    VERBATIM)
add_custom_target(zet-windows-icon DEPENDS ${ZET_WINDOWS_ICON})

function(zet_windows_resources target)
    # The version and the file name, then the shared script.
    set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
    file(CONFIGURE OUTPUT ${rc} CONTENT
"#define ZET_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}
#define ZET_VERSION_MINOR ${PROJECT_VERSION_MINOR}
#define ZET_VERSION_PATCH 0
#define ZET_VERSION_TEXT \"${ZET_WINDOWS_VERSION}\"
#define ZET_FILE_NAME \"${target}.exe\"
#include \"${CMAKE_SOURCE_DIR}/packaging/windows/zet-configurator.rc\"
")
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ZET_WINDOWS_ICON})
    target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows)
    add_dependencies(${target} zet-windows-icon)
endfunction()

# zet_windows_installer(<program> ...): the target zet-windows-installer, which builds
# <build>/zet-configurator-<version>-setup.exe (packaging/windows/zet-configurator.nsi)
# with the programs, stripped, as its payload, and writes its path to
# <build>/windows/installer-path. Not part of `all`: scripts/windows/package.sh builds it.
function(zet_windows_installer)
    find_program(ZET_MAKENSIS makensis REQUIRED)
    set(payload ${CMAKE_BINARY_DIR}/windows/payload)
    set(script ${CMAKE_SOURCE_DIR}/packaging/windows/zet-configurator.nsi)
    set(installer ${CMAKE_BINARY_DIR}/zet-configurator-${ZET_WINDOWS_VERSION}-setup.exe)
    set(programs)
    set(staged)
    foreach(program IN LISTS ARGN)
        list(APPEND programs $<TARGET_FILE:${program}>)
        list(APPEND staged ${payload}/$<TARGET_FILE_NAME:${program}>)
    endforeach()
    add_custom_command(OUTPUT ${installer}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${payload}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${payload}
        COMMAND ${CMAKE_COMMAND} -E copy ${programs} ${payload}
        COMMAND ${CMAKE_STRIP} ${staged}
        COMMAND ${ZET_MAKENSIS} -V2 -DVERSION=${ZET_WINDOWS_VERSION} -DPAYLOAD=${payload} -DICON=${ZET_WINDOWS_ICON}
                -DOUTFILE=${installer} ${script}
        DEPENDS ${ARGN} ${ZET_WINDOWS_ICON} ${script}
        VERBATIM)
    add_custom_target(zet-windows-installer DEPENDS ${installer})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/windows/installer-path CONTENT "${installer}\n")
endfunction()
