# The tests of the Windows build, run on Debian under Wine (set as the
# emulator by the toolchain file). Wine keeps its own Windows in a prefix in
# the build folder.
set(KOVREL_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine)
set(KOVREL_WINE_ENVIRONMENT "WINEPREFIX=${KOVREL_WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
# The Linux build whose tests and kovrel-format the Windows programs are
# held to.
set(KOVREL_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "The Linux build folder (make test) whose tests also run against the Windows programs")

if(NOT KOVREL_WINE)
  message(WARNING "Wine is not installed: the Windows programs' tests are not run")
  return()
endif()

# Wine makes its prefix at the first start; the tests wait for it once.
add_test(NAME wine_prefix COMMAND ${KOVREL_WINE} cmd /c exit 0)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${KOVREL_WINE_ENVIRONMENT}"
  TIMEOUT 300)

function(kovrel_wine_test name)
  add_test(NAME ${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77
    ENVIRONMENT "${KOVREL_WINE_ENVIRONMENT};KOVREL_WINE=${KOVREL_WINE}" TIMEOUT 900)
endfunction()

kovrel_wine_test(windows_engine_tests COMMAND kovrel_engine_tests --gtest_brief=1)
kovrel_wine_test(windows_window_model_tests COMMAND kovrel_window_model_tests --gtest_brief=1)

# The command line's end-to-end table (tests/cli_test.cpp), from the Linux
# build, against kovrel-format.exe.
kovrel_wine_test(windows_cli_table
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/cli_table.sh ${KOVREL_LINUX_BUILD}
          $<TARGET_FILE:kovrel-format>)
# What only Windows has: code pages, names outside ASCII, ReplaceFileW.
kovrel_wine_test(windows_cli_only
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/cli_windows_test.sh $<TARGET_FILE:kovrel-format>)
# Every corpus file formatted by both builds gives the same bytes.
kovrel_wine_test(windows_corpus_same_as_linux
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/corpus_test.sh ${KOVREL_LINUX_BUILD}
          $<TARGET_FILE:kovrel-format> ${PROJECT_SOURCE_DIR}/../shared/corpus)
# The window under Wine and Xvfb, on the real X clipboard.
add_executable(kovrel_window_probe windows/window_probe.cpp)
kovrel_wine_test(windows_window_end_to_end
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/window_test.sh $<TARGET_FILE:kovrel>
          $<TARGET_FILE:kovrel_window_probe>)
# The installer make windows packs, installed and removed silently.
kovrel_wine_test(windows_installer
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer_test.sh
          ${PROJECT_BINARY_DIR}/kovrel-${PROJECT_VERSION}-windows-x64-setup.exe)
