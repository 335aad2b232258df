# The support tool: looks into update files, builds them, lists the controllers, and flashes a file
# into one or all of them through the same device link, checks and exchange as the window. Built on
# the platform layer that QTX_PLATFORM_LAYER names (qtx_linux, qtx_windows).
add_library(qtx_flash STATIC
  ${CMAKE_CURRENT_LIST_DIR}/updtool/CommandError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updtool/ControllerUpdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updtool/Flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updtool/FlashBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updtool/FlashReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updtool/Listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updtool/Printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updtool/ProgressLine.cpp)
target_include_directories(qtx_flash PUBLIC ${CMAKE_CURRENT_LIST_DIR}/updtool)
target_link_libraries(qtx_flash PUBLIC ${QTX_PLATFORM_LAYER})
qtx_own_code(qtx_flash)

add_executable(qtx-updtool ${CMAKE_CURRENT_LIST_DIR}/updtool/main.cpp)
target_link_libraries(qtx-updtool PRIVATE qtx_flash)
target_compile_definitions(qtx-updtool PRIVATE QTX_VERSION="${PROJECT_VERSION}")
qtx_own_code(qtx-updtool)
