# Simulated pads on pseudo-terminals, and the suites that use them.

# Test-only LD_PRELOAD library that lets libserialport open a pseudo-terminal.
add_library(pty_modem_shim SHARED support/pty_modem_shim/pty_modem_shim.c)
target_link_libraries(pty_modem_shim PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)

# Another program holding a pad's port, under a name longer than the system's 15 bytes.
add_executable(serial-monitor-stand-in programs/serial_monitor_stand_in.cpp)

add_library(zezo_simulated_pad STATIC support/foreign_holder.cpp support/pad_process.cpp support/simulated_pad.cpp)
target_link_libraries(zezo_simulated_pad PUBLIC zezo_test_support)
target_compile_definitions(zezo_simulated_pad PRIVATE ZEZO_PTY_MODEM_SHIM="$<TARGET_FILE:pty_modem_shim>"
                                                      ZEZO_SERIAL_MONITOR_STAND_IN="$<TARGET_FILE:serial-monitor-stand-in>")
add_dependencies(zezo_simulated_pad pty_modem_shim serial-monitor-stand-in)

# Child processes of the test, read from /proc.
target_sources(zezo_test_support PRIVATE support/child_processes.cpp)

# The single-instance claim in /tmp is tried in a child with a private /tmp.
target_link_libraries(single_instance_test PRIVATE zezo_simulated_pad)
# "Add program…" meets a full disk: a small tmpfs in a child's private mount namespace.
target_link_libraries(program_shortcuts_test PRIVATE zezo_simulated_pad)

# One atomic replacement with its file system calls recorded by a preloaded library.
add_library(file_call_recorder SHARED support/file_call_recorder/file_call_recorder.c)
target_link_libraries(file_call_recorder PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
add_executable(replace_file programs/replace_file.cpp)
target_link_libraries(replace_file PRIVATE zezo_core)
target_compile_definitions(atomic_file_test PRIVATE ZEZO_FILE_CALL_RECORDER="$<TARGET_FILE:file_call_recorder>"
                                                    REPLACE_FILE="$<TARGET_FILE:replace_file>")
add_dependencies(atomic_file_test file_call_recorder replace_file)
list(APPEND CPP_TEST_TARGETS file_call_recorder replace_file)

# Notes changes of the environment made while other threads run (whole-app tests).
add_library(environment_guard SHARED support/environment_guard/environment_guard.c)
target_link_libraries(environment_guard PRIVATE ${CMAKE_DL_LIBS})

# A stand-in program for launch tests, which learn its path at compile time.
add_executable(launch_recorder programs/launch_recorder.cpp)
target_compile_definitions(shortcuts_test PRIVATE LAUNCH_RECORDER="$<TARGET_FILE:launch_recorder>")
add_dependencies(shortcuts_test launch_recorder)
list(APPEND CPP_TEST_TARGETS launch_recorder)

# The integration suites' own main enters a private mount namespace (needs root).
add_library(zezo_integration_main STATIC support/integration/main.cpp)
target_link_libraries(zezo_integration_main PUBLIC zezo_simulated_pad)
foreach(suite IN LISTS INTEGRATION_SUITES)
  add_executable(${suite}_test ${suite}_test.cpp)
  target_link_libraries(${suite}_test PRIVATE zezo_integration_main)
  gtest_discover_tests(${suite}_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS integration)
  list(APPEND CPP_TEST_TARGETS ${suite}_test)
endforeach()
# The pad asks the listener to start the launch stand-in.
target_compile_definitions(device_integration_test PRIVATE LAUNCH_RECORDER="$<TARGET_FILE:launch_recorder>")
add_dependencies(device_integration_test launch_recorder)

# simulated-pad: simulated pads for tests driven from scripts (usage in its main.cpp).
add_executable(simulated-pad support/pad_cli/main.cpp)
target_link_libraries(simulated-pad PRIVATE zezo_simulated_pad)

# The autostart entry is read back with GLib, as the session reads it.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(login_item_test PRIVATE PkgConfig::GLIB)

# Fonts as the web engine finds them; the page's own list, read from its style.
target_link_libraries(font_families_test PRIVATE zezo_font_families)
target_compile_definitions(page_fonts_test PRIVATE PAGE_STYLES="${PROJECT_SOURCE_DIR}/src/base.css")

# The host's layout-file check and texts, for the page's tests to compare with.
add_executable(layout-file-tool programs/layout_file_tool.cpp)
target_link_libraries(layout-file-tool PRIVATE zezo_core)

# The toolkits' own texts (wx's, GTK's) in the host's language: with the window's
# toolkit, without a display.
if(TARGET brenvik-zezo-window)
  add_executable(toolkit_language_test toolkit_language_test.cpp ${PROJECT_SOURCE_DIR}/host/src/shell/toolkit_language.cpp)
  target_link_libraries(toolkit_language_test PRIVATE zezo_test_support GTest::gtest_main ${wxWidgets_LIBRARIES}
                                                      PkgConfig::GTK_WEBKIT)
  gtest_discover_tests(toolkit_language_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS cpp)
  list(APPEND CPP_TEST_TARGETS toolkit_language_test)
endif()
