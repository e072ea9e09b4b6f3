# The tests of the Windows build, run under Wine (the toolchain file's emulator,
# in the prefix of scripts/windows/wine-env.sh):
#   windows.*  the serial port on the Win32 layer against a pseudo-terminal that the
#              prefix maps to a COM port (its far end is serial_peer.py, a fixture of
#              these tests), the Windows settings folders and access code, and the
#              files folder and new files of the Win32 layer, the FTDI latency timer
#              read from a bus key of the test's own
#   windows.Cli.*  zet-cli.exe against the Linux simulator through a mapped COM port,
#              its gateway read by Debian's mbpoll (cli_wine_test.py)
#   wire.*, config.*, models.*, journal.*, history.*, link.*, gateway.* (the live board,
#              the register map, the MQTT topics and pacing)  as on Linux (the tests that need
#              a Linux peer or a desktop's dialog skip themselves)

set(ZET_WINE_PEER_TCP 47615 CACHE STRING "Local TCP port of the serial tests' peer")
# Above COM16, where Windows numbers the adapters of a laptop that has seen a few: the
# port list must offer it like any other.
set(ZET_WINE_PEER_COM 17 CACHE STRING "COM number the serial tests' peer line is mapped to")

function(zet_windows_tests area)
    cmake_parse_arguments(AREA "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    set(target zet-tests-${area})
    add_executable(${target} ${AREA_SOURCES})
    target_compile_options(${target} PRIVATE ${ZET_WARNINGS})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE ZET_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZET_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(${target} PRIVATE ${AREA_LIBS})
    gtest_discover_tests(${target}
        TEST_PREFIX "${area}."
        NO_PRETTY_VALUES NO_PRETTY_TYPES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT ${ZET_TEST_TIMEOUT} LABELS ${area} ${AREA_PROPERTIES})
endfunction()


zet_windows_tests(windows
    SOURCES windows/ComPortWineTest.cpp windows/WineTestSupport.cpp windows/SettingsWineTest.cpp
            windows/FilesWineTest.cpp windows/FtdiLatencyWineTest.cpp platform/FilesFolderTest.cpp
    LIBS zet_config zet_serial GTest::gtest GTest::gtest_main ws2_32
    PROPERTIES FIXTURES_REQUIRED serial_peer RESOURCE_LOCK serial_peer ENVIRONMENT ZET_SERIAL_PEER_TCP=${ZET_WINE_PEER_TCP})
set(peer_state ${CMAKE_BINARY_DIR}/serial-peer)
add_test(NAME windows.SerialPeer.Start
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/serial-harness.sh start ${peer_state} ${ZET_WINE_PEER_TCP} ${ZET_WINE_PEER_COM})
add_test(NAME windows.SerialPeer.Stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/serial-harness.sh stop ${peer_state})
set_tests_properties(windows.SerialPeer.Start PROPERTIES FIXTURES_SETUP serial_peer LABELS windows)
set_tests_properties(windows.SerialPeer.Stop PROPERTIES FIXTURES_CLEANUP serial_peer LABELS windows)

# zet-ports lists the COM port the prefix maps to the peer's line, with its device.
add_test(NAME windows.Tools.PortsListsTheMappedPort COMMAND zet-ports)
set_tests_properties(windows.Tools.PortsListsTheMappedPort PROPERTIES
    LABELS windows FIXTURES_REQUIRED serial_peer RESOURCE_LOCK serial_peer
    PASS_REGULAR_EXPRESSION "COM${ZET_WINE_PEER_COM} +\\\\Device\\\\Serial")

# zet-cli.exe against the Linux terminal simulator (of the Linux build in build/test-asan,
# or ZET_LINUX_SIMULATOR), whose line the prefix maps to COM18: COM17 is the serial
# peer's, whose tests may run in the same ctest run. Without that simulator the cases
# that read it are skipped.
set(ZET_WINE_SIM_COM 18 CACHE STRING "COM number the Linux simulator's line is mapped to for zet-cli.exe")
set(ZET_LINUX_SIMULATOR ${CMAKE_SOURCE_DIR}/build/test-asan/zet-terminal-sim CACHE FILEPATH
    "The Linux build's terminal simulator, the peer of zet-cli.exe's tests under Wine")
set(simulator_state ${CMAKE_BINARY_DIR}/cli-simulator)
add_test(NAME windows.CliSimulator.Start
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/serial-harness.sh start-simulator ${simulator_state} ${ZET_LINUX_SIMULATOR} ${ZET_WINE_SIM_COM})
add_test(NAME windows.CliSimulator.Stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/serial-harness.sh stop ${simulator_state})
set_tests_properties(windows.CliSimulator.Start PROPERTIES FIXTURES_SETUP cli_simulator LABELS windows SKIP_RETURN_CODE 77
                     RESOURCE_LOCK serial_peer)
set_tests_properties(windows.CliSimulator.Stop PROPERTIES FIXTURES_CLEANUP cli_simulator LABELS windows RESOURCE_LOCK serial_peer)
foreach(case ports status-json bad-argument missing-port gateway-modbus)
    string(REPLACE "-" "" name ${case})
    add_test(NAME windows.Cli.${name}
             COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows/cli_wine_test.py ${case} $<TARGET_FILE:zet-cli> ${ZET_WINE_SIM_COM} ${simulator_state})
    set_tests_properties(windows.Cli.${name} PROPERTIES LABELS windows SKIP_RETURN_CODE 77 TIMEOUT ${ZET_TEST_TIMEOUT}
                         FIXTURES_REQUIRED cli_simulator RESOURCE_LOCK serial_peer)
endforeach()

zet_windows_tests(wire
    SOURCES wire/CommandBlockTest.cpp wire/CommandsTest.cpp wire/FramesTest.cpp wire/ImageFieldsTest.cpp
    LIBS zet_wire GTest::gtest GTest::gtest_main)
zet_windows_tests(models
    SOURCES models/ControlLogicTest.cpp models/ControlModelTest.cpp models/LinkHealthLogicTest.cpp models/ChartLogicTest.cpp
            models/TableChangesTest.cpp models/JournalReadMarksTest.cpp models/TextConventionTest.cpp models/JournalRequestWindowTest.cpp
    LIBS zet_models GTest::gtest GTest::gtest_main)
zet_windows_tests(config
    SOURCES config/TableBackupsTest.cpp
    LIBS zet_config GTest::gtest GTest::gtest_main)
zet_windows_tests(journal
    SOURCES journal/JournalTextTest.cpp
    LIBS zet_journal GTest::gtest GTest::gtest_main)
zet_windows_tests(history
    SOURCES history/HistoryFormatTest.cpp history/CommandRecorderTest.cpp history/TextConventionTest.cpp
    LIBS zet_history GTest::gtest GTest::gtest_main)
zet_windows_tests(gateway
    SOURCES gateway/LiveBoardTest.cpp gateway/RegisterMapTest.cpp gateway/MqttTopicsTest.cpp gateway/MqttPacingTest.cpp
    LIBS zet_gateway GTest::gtest GTest::gtest_main)
zet_windows_tests(link
    SOURCES link/SessionObjectTest.cpp link/LinkTroubleTest.cpp link/ConfigFileTest.cpp link/ImageIntakeTest.cpp
            link/LatestCommandTest.cpp link/RememberedTest.cpp
    LIBS zet_link GTest::gtest GTest::gtest_main)
