# A stand-in program for launch tests; they find it beside themselves.
add_executable(launch_recorder programs/launch_recorder_windows.cpp)
if(MINGW)
  target_link_options(launch_recorder PRIVATE -municode)
endif()
add_dependencies(shortcuts_windows_test launch_recorder)
list(APPEND CPP_TEST_TARGETS launch_recorder)

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# The user's UI languages as Wine gives them: from LC_ALL (Wine 8 reads neither LANG
# nor LC_MESSAGES for a locale the machine has not generated), one language, "en-US"
# for a C locale or one it does not know.
add_executable(system_languages_windows_test system_languages_windows_test.cpp)
target_link_libraries(system_languages_windows_test PRIVATE zezo_test_support GTest::gtest_main)
target_compile_definitions(system_languages_windows_test PRIVATE ZEZO_CATALOG_FOLDER="Z:${CMAKE_BINARY_DIR}/host/locale")
add_dependencies(system_languages_windows_test catalogs)
list(APPEND CPP_TEST_TARGETS system_languages_windows_test)
# wx's own texts in the host's language, from Debian's catalogs of the same wx release.
if(TARGET brenvik-zezo-window)
  add_executable(toolkit_language_test toolkit_language_test.cpp ${PROJECT_SOURCE_DIR}/host/src/shell/toolkit_language.cpp)
  target_link_libraries(toolkit_language_test PRIVATE zezo_test_support GTest::gtest_main ${wxWidgets_LIBRARIES})
  target_compile_definitions(toolkit_language_test PRIVATE ZEZO_WX_CATALOGS="Z:/usr/share/locale")
  gtest_discover_tests(toolkit_language_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS cpp)
  list(APPEND CPP_TEST_TARGETS toolkit_language_test)
endif()
foreach(user IN ITEMS "de_DE.UTF-8|de_DE|de" "ja_JP.UTF-8|ja_JP|ja" "pt_BR.UTF-8|pt_BR|pt_BR" "sv_SE.UTF-8|sv_SE|"
                      "C.UTF-8|en_US|" "xx_YY.UTF-8|en_US|")
  string(REPLACE "|" ";" fields "${user}")
  list(GET fields 0 locale)
  list(GET fields 1 languages)
  list(LENGTH fields count)
  set(catalog "")
  if(count GREATER 2)
    list(GET fields 2 catalog)
  endif()
  add_test(NAME SystemLanguagesWindows.${locale} COMMAND system_languages_windows_test)
  set_tests_properties(SystemLanguagesWindows.${locale} PROPERTIES LABELS cpp
    ENVIRONMENT "LC_ALL=${locale};ZEZO_EXPECTED_LANGUAGES=${languages};ZEZO_EXPECTED_CATALOG=${catalog}")
endforeach()

# The Windows seams against a simulated pad under Wine (the mingw build on Linux;
# on Windows itself there is no simulated pad).
#
# Wine maps a COM port onto a pseudo-terminal named in its registry, and its serial
# layer drives the modem lines, which a pseudo-terminal lacks: the modem shim,
# built for the machine itself, is preloaded into Wine. wine_pad.py makes the
# pseudo-terminal, maps a free COM port onto it, runs the suite, and carries the
# pad's side to a local TCP socket, where the suite plays the pad.
find_program(NATIVE_C_COMPILER NAMES cc gcc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(modem_shim ${CMAKE_CURRENT_BINARY_DIR}/pty_modem_shim.so)
set(modem_shim_source ${CMAKE_CURRENT_SOURCE_DIR}/support/pty_modem_shim/pty_modem_shim.c)
add_custom_command(
  OUTPUT ${modem_shim}
  COMMAND ${NATIVE_C_COMPILER} -shared -fPIC -O2 -Wall -Wextra -o ${modem_shim} ${modem_shim_source} -ldl -pthread
  DEPENDS ${modem_shim_source}
  COMMENT "Building the modem shim for Wine")
add_custom_target(pty_modem_shim ALL DEPENDS ${modem_shim})

find_program(PYTHON3 /usr/bin/python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
foreach(suite IN LISTS INTEGRATION_SUITES)
  add_executable(${suite}_test ${suite}_test.cpp support/wine_pad_link.cpp)
  target_link_libraries(${suite}_test PRIVATE zezo_test_support GTest::gtest_main ws2_32)
  set_target_properties(${suite}_test PROPERTIES CROSSCOMPILING_EMULATOR
    "${PYTHON3};${CMAKE_CURRENT_SOURCE_DIR}/support/wine_pad.py;--shim;${modem_shim};--wine;${CMAKE_BINARY_DIR}/wine-run;--prefix;${ZEZO_WINE_PREFIX}")
  add_dependencies(${suite}_test pty_modem_shim)
  gtest_discover_tests(${suite}_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS integration)
  list(APPEND CPP_TEST_TARGETS ${suite}_test)
endforeach()
