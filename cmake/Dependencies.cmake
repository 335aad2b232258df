# What the build takes from Debian, found here alone for the Linux and the Windows build: JUCE, and
# GoogleTest for the tests.
if(WIN32)
  # JUCE's module sources, for JUCE's core and events modules built by the same compiler
  # (App/Windows). Its CMake package builds for the host alone.
  set(QTX_JUCE_MODULES /usr/share/juce/modules)
  if(NOT EXISTS ${QTX_JUCE_MODULES}/juce_events/juce_events.cpp)
    message(FATAL_ERROR "JUCE's module sources are missing: ${QTX_JUCE_MODULES} (the package juce-modules-source)")
  endif()
  # GoogleTest from Debian's sources, built by the same compiler (it names its targets GTest::).
  if(QTX_BUILD_TESTS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
else()
  # Debian's JUCE package accepts only its exact version in find_package: ask for any, then check.
  find_package(JUCE CONFIG REQUIRED)
  if(JUCE_VERSION VERSION_LESS 7 OR NOT JUCE_VERSION VERSION_LESS 8)
    message(FATAL_ERROR "JUCE 7 is needed, found ${JUCE_VERSION}")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/JuceModules.cmake)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  if(QTX_BUILD_TESTS)
    find_package(GTest REQUIRED)
  endif()
endif()
