# qtx_embed_files(TARGET MODULE FILES...): a static library TARGET that carries FILES as byte arrays,
# declared in the generated header MODULE.h (cmake/EmbedResources.cmake writes it at build time).
function(qtx_embed_files target module)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  string(REPLACE ";" "|" file_list "${ARGN}")
  file(MAKE_DIRECTORY ${generated})
  add_custom_command(
    OUTPUT ${generated}/${module}.h ${generated}/${module}.cpp
    COMMAND ${CMAKE_COMMAND} -DOUT_DIR=${generated} "-DFILES=${file_list}" -DMODULE=${module}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding ${module}"
    VERBATIM)
  add_library(${target} STATIC ${generated}/${module}.cpp)
  target_include_directories(${target} PUBLIC ${generated})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
