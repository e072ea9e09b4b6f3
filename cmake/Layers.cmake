# One static library a layer. A layer's users see the headers of its own folder
# and of the layers it uses, and no others: each folder src/<f> is reachable only
# through a folder of the build tree that holds a link named <f> to it, and only
# the library of that folder puts it on the include path. Including a header of a
# layer above is therefore a compile error ("No such file or directory").
#
# zet_layer(<name> [FOLDER <f>] [SOURCES <file> ...] [HEADERS_ONLY] [USES <target> ...])
#   builds zet_<name> from src/<file> ...; FOLDER defaults to <name>.
function(zet_layer name)
    cmake_parse_arguments(LAYER "HEADERS_ONLY" "FOLDER" "SOURCES;USES" ${ARGN})
    if(NOT LAYER_FOLDER)
        set(LAYER_FOLDER ${name})
    endif()
    set(include_root ${CMAKE_BINARY_DIR}/layers/${LAYER_FOLDER})
    if(NOT EXISTS ${include_root}/${LAYER_FOLDER})
        file(MAKE_DIRECTORY ${include_root})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${LAYER_FOLDER} ${include_root}/${LAYER_FOLDER} SYMBOLIC)
    endif()

    if(LAYER_HEADERS_ONLY)
        add_library(zet_${name} INTERFACE)
        target_include_directories(zet_${name} INTERFACE ${include_root})
        target_link_libraries(zet_${name} INTERFACE ${LAYER_USES})
        return()
    endif()
    list(TRANSFORM LAYER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/)
    add_library(zet_${name} STATIC ${LAYER_SOURCES})
    target_include_directories(zet_${name} PUBLIC ${include_root})
    target_compile_options(zet_${name} PRIVATE ${ZET_WARNINGS})
    target_link_libraries(zet_${name} PUBLIC ${LAYER_USES})
endfunction()

# zet_layer_link_checks(<name> ...): for each layer a program that links all of
# the layer's objects (not only those something refers to) with the layers below
# it, built with everything else. A call from a layer into one above it leaves an
# undefined reference there and fails the build.
function(zet_layer_link_checks)
    set(main ${CMAKE_BINARY_DIR}/layers/link-check-main.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
    foreach(name IN LISTS ARGN)
        add_executable(zet-layer-check-${name} ${main})
        target_link_libraries(zet-layer-check-${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zet_${name}>")
    endforeach()
endfunction()

# zet_layer_breach_tests(<layer> <header of a layer above> ...): test cases
# (layers.<layer>.Includes.<header>) that each try to compile a file of <layer>
# including the header, and pass only when the compiler cannot find it.
function(zet_layer_breach_tests layer)
    foreach(header IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER ${header} header_id)
        set(source ${CMAKE_BINARY_DIR}/layers/breach/${layer}-${header_id}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
        set(target zet-layer-breach-${layer}-${header_id})
        add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
        target_link_libraries(${target} PRIVATE zet_${layer})
        add_test(NAME layers.${layer}.Includes.${header}
                 COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
        set_tests_properties(layers.${layer}.Includes.${header} PROPERTIES
            LABELS layers
            PASS_REGULAR_EXPRESSION "${header}: No such file or directory")
    endforeach()
endfunction()
