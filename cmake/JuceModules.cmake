# JUCE's module targets add their sources to whatever links them. Linking them privately into one
# static library compiles them once; everything else links that library and gets the module
# headers and definitions through it.
add_library(qtx_juce STATIC)
target_link_libraries(qtx_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
  PUBLIC
    juce::juce_recommended_config_flags
    juce::juce_recommended_lto_flags)

target_compile_definitions(qtx_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  INTERFACE
    $<TARGET_PROPERTY:qtx_juce,COMPILE_DEFINITIONS>)

target_include_directories(qtx_juce INTERFACE $<TARGET_PROPERTY:qtx_juce,INCLUDE_DIRECTORIES>)

# Debian's JUCE decodes images with the system's libraries; they must be named when linking.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(qtx_juce PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
set_target_properties(qtx_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Line tables are all that a crash report needs from JUCE's code, and the full debugging
# information of its four large files costs more time to compile than all of our own code.
target_compile_options(qtx_juce PRIVATE -g1)
