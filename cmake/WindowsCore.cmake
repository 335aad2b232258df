# For Windows, the portable core and its tests: the update file's check, the reports, the exchange
# against the simulator over the real facade and link. The window and the platform layer need what
# Debian has no Windows build of (docs/porting.md).

# GoogleTest from Debian's sources, built by the same compiler (it names its targets GTest::).
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

function(qtx_own_code target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Each test program is one test, run under wine.
function(qtx_test_program target)
  qtx_own_code(${target})
  add_test(NAME windows.${target} COMMAND ${target})
  set_tests_properties(windows.${target} PROPERTIES TIMEOUT 900)
endfunction()

add_subdirectory(App/Common/Core)
include(tools/CoreTools.cmake)
enable_testing()
add_subdirectory(tests/core)
