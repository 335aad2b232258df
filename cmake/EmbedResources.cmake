# Writes a resource module, MODULE.h and MODULE.cpp, with a namespace of that name: for every input
# file with base name B (name with '.' -> '_'), B_array holds its exact bytes (no NUL appended),
# B_pointer points at them, B_length counts them.
# Called as: cmake -DOUT_DIR=... -DFILES="a|b|c" -DMODULE=Name -P EmbedResources.cmake (see
# qtx_embed_files in EmbedFiles.cmake).
set(header "// Generated at build time; do not edit.\n#pragma once\n\nnamespace ${MODULE}\n{\n")
set(source "// Generated at build time; do not edit.\n#include \"${MODULE}.h\"\n\nnamespace ${MODULE}\n{\n")
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" base "${name}")
  file(SIZE "${file}" length)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND header "    extern const char* const ${base}_pointer;\n    extern const int ${base}_length;\n")
  string(APPEND source "    static const unsigned char ${base}_array[] = {\n    ${bytes}\n    };\n")
  string(APPEND source "    const char* const ${base}_pointer = reinterpret_cast<const char*> (${base}_array);\n")
  string(APPEND source "    const int ${base}_length = ${length};\n    static_assert (sizeof (${base}_array) == ${length});\n\n")
endforeach()
string(APPEND header "}\n")
string(APPEND source "}\n")
file(WRITE "${OUT_DIR}/${MODULE}.h.tmp" "${header}")
file(WRITE "${OUT_DIR}/${MODULE}.cpp.tmp" "${source}")
file(COPY_FILE "${OUT_DIR}/${MODULE}.h.tmp" "${OUT_DIR}/${MODULE}.h" ONLY_IF_DIFFERENT)
file(COPY_FILE "${OUT_DIR}/${MODULE}.cpp.tmp" "${OUT_DIR}/${MODULE}.cpp" ONLY_IF_DIFFERENT)
