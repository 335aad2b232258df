# The tools the core's tests use, in plain C++ as the core is, and built wherever it is.

# A QTX-44's side of the update exchange, with every fault it can show, behind whatever port meets
# the program: the simulator.
add_library(qtx_simulator STATIC ${CMAKE_CURRENT_LIST_DIR}/simulator/ControllerModel.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/simulator/ControllerSimulator.cpp)
target_include_directories(qtx_simulator PUBLIC ${CMAKE_CURRENT_LIST_DIR}/simulator)
target_link_libraries(qtx_simulator PUBLIC qtx_core)
qtx_own_code(qtx_simulator)
