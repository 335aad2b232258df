# For Windows: the portable core and its tests (the update file's check, the reports, the exchange
# against the simulator over the real facade and link), the Windows platform layer and the
# command-line tool on it. The window needs what Debian has no Windows build of (docs/porting.md).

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

# JUCE's core and events modules (JSON, text, the message loop) from Debian's sources, built by the
# same compiler; its graphics would need libpng and libjpeg, which Debian has not for mingw-w64.
set(juce_modules /usr/share/juce/modules)
if(NOT EXISTS ${juce_modules}/juce_events/juce_events.cpp)
  message(FATAL_ERROR "JUCE's module sources are missing: ${juce_modules} (the package juce-modules-source)")
endif()
# Linked in: the one .exe needs no DLL that Windows lacks.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
add_library(qtx_juce_windows STATIC ${juce_modules}/juce_core/juce_core.cpp ${juce_modules}/juce_events/juce_events.cpp)
target_include_directories(qtx_juce_windows SYSTEM PUBLIC ${juce_modules})
target_compile_definitions(qtx_juce_windows PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STANDALONE_APPLICATION=1 JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0 JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1 NDEBUG=1)
# mingw's linker reads none of the libraries that JUCE names in its sources.
target_link_libraries(qtx_juce_windows PUBLIC ZLIB::ZLIB ws2_32 wininet version shlwapi winmm ole32 oleaut32 uuid rpcrt4
                                              shell32 imm32 comdlg32 advapi32)

# The Windows platform layer, as far as the command-line tool needs it.
add_library(qtx_windows STATIC
  App/Windows/WindowsPlatform.cpp
  App/Common/Events/EventLoop.cpp
  App/Windows/Hid/ControllerList.cpp
  App/Windows/Hid/HidDevices.cpp
  App/Windows/Hid/HidNode.cpp
  App/Windows/Hid/WindowsBus.cpp
  App/Windows/Session/Console.cpp
  App/Windows/Session/WakeUp.cpp
  App/Windows/Session/PowerRequest.cpp
  App/Windows/Session/QuitSignals.cpp)
target_include_directories(qtx_windows PUBLIC App/Windows App/Windows/Hid App/Windows/Session)
target_link_libraries(qtx_windows PUBLIC qtx_core qtx_juce_windows setupapi hid cfgmgr32)
qtx_own_code(qtx_windows)

set(QTX_PLATFORM_LAYER qtx_windows)
include(tools/Updtool.cmake)
enable_testing()
add_subdirectory(tests/core)

# The tool from the outside, as on Linux, run under wine.
add_test(NAME windows.updtool.pack_and_info
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/updtool/pack_and_info.sh $<TARGET_FILE:qtx-updtool> ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)

