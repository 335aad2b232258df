# What the build takes from Debian, found here alone for the Linux and the Windows build: JUCE, for
# Windows libpng and libjpeg-turbo, and GoogleTest for the tests.
if(WIN32)
  # JUCE's module sources, for JUCE's modules built by the same compiler (App/Windows). Its CMake
  # package builds for the host alone.
  set(QTX_JUCE_MODULES /usr/share/juce/modules)
  if(NOT EXISTS ${QTX_JUCE_MODULES}/juce_events/juce_events.cpp)
    message(FATAL_ERROR "JUCE's module sources are missing: ${QTX_JUCE_MODULES} (the package juce-modules-source)")
  endif()
  # libpng and libjpeg-turbo for JUCE's graphics, built once per machine from Debian's source
  # packages (tools/windows-deps.sh): Debian has them not for mingw-w64.
  # A toolchain named by a relative path is the build folder's or else the source's, as CMake takes
  # it: CMake runs again in the build folder when the build's files change.
  get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  if(NOT EXISTS ${toolchain})
    get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  endif()
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-deps.sh ${toolchain}
                  OUTPUT_VARIABLE QTX_WINDOWS_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE deps_status)
  if(NOT deps_status EQUAL 0)
    message(FATAL_ERROR "libpng and libjpeg-turbo for Windows could not be built (tools/windows-deps.sh)")
  endif()
  foreach(library png16 jpeg)
    add_library(qtx_windows_${library} STATIC IMPORTED)
    set_target_properties(qtx_windows_${library} PROPERTIES IMPORTED_LOCATION ${QTX_WINDOWS_DEPS}/lib/lib${library}.a
                          INTERFACE_INCLUDE_DIRECTORIES ${QTX_WINDOWS_DEPS}/include)
  endforeach()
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
