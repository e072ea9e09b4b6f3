# The application icon (made from packaging/zet-configurator.svg) and the version
# information, compiled into a Windows program.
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
#define ZET_VERSION_TEXT \"${PROJECT_VERSION}.0\"
#define ZET_FILE_NAME \"${target}.exe\"
#include \"${CMAKE_SOURCE_DIR}/packaging/windows/zet-configurator.rc\"
")
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ZET_WINDOWS_ICON})
    target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows)
    add_dependencies(${target} zet-windows-icon)
endfunction()
