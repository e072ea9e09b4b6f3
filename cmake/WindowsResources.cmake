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
#   <build>/zet-configurator-<version>-setup.exe           (packaging/windows/zet-configurator.nsi)
#   <build>/zet-configurator-<version>-windows-portable.zip (a folder "ZET Configurator")
# from one staged folder (packaging/windows/stage.sh): the programs, stripped, the user
# guide made from docs/guide.md, LICENSE.txt and the libraries' notices. Their paths go to
# <build>/windows/installer-path and <build>/windows/portable-path. Not part of `all`:
# scripts/windows/package.sh builds it.
function(zet_windows_installer)
    find_program(ZET_MAKENSIS makensis REQUIRED)
    set(stage ${CMAKE_BINARY_DIR}/windows/stage)
    set(payload "${stage}/ZET Configurator")
    set(files ${stage}/payload.nsh)
    set(script ${CMAKE_SOURCE_DIR}/packaging/windows/zet-configurator.nsi)
    set(installer ${CMAKE_BINARY_DIR}/zet-configurator-${ZET_WINDOWS_VERSION}-setup.exe)
    set(portable ${CMAKE_BINARY_DIR}/zet-configurator-${ZET_WINDOWS_VERSION}-windows-portable.zip)
    set(programs)
    foreach(program IN LISTS ARGN)
        list(APPEND programs $<TARGET_FILE:${program}>)
    endforeach()
    file(GLOB guide_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/images/*.png)
    add_custom_command(OUTPUT ${files}
        COMMAND ${CMAKE_SOURCE_DIR}/packaging/windows/stage.sh ${stage} ${CMAKE_STRIP} ${ZET_WINDOWS_DEPS} ${programs}
        DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/packaging/windows/stage.sh ${CMAKE_SOURCE_DIR}/packaging/windows/guide-html.py
                ${CMAKE_SOURCE_DIR}/docs/guide.md ${guide_pictures} ${CMAKE_SOURCE_DIR}/LICENSE
        VERBATIM)
    add_custom_command(OUTPUT ${installer}
        COMMAND ${ZET_MAKENSIS} -V2 -DVERSION=${ZET_WINDOWS_VERSION} -DPAYLOAD=${payload} -DFILES=${files}
                -DICON=${ZET_WINDOWS_ICON} -DOUTFILE=${installer} ${script}
        DEPENDS ${files} ${ZET_WINDOWS_ICON} ${script}
        VERBATIM)
    add_custom_command(OUTPUT ${portable}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${portable}
        COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${portable} --format=zip "ZET Configurator"
        DEPENDS ${files}
        VERBATIM)
    add_custom_target(zet-windows-installer DEPENDS ${installer} ${portable})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/windows/installer-path CONTENT "${installer}\n")
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/windows/portable-path CONTENT "${portable}\n")
endfunction()
