# Compiles a text file into a target as a function returning std::string_view:
#   nvl_embed_text(<target> <file> <function name>)
# The function is declared by a header of the caller's own. The source is
# generated at build time, so editing the file rebuilds it.
#
# Run as a script (cmake -P) it writes that source:
#   -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name>

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  # Lines of 16 bytes keep the source readable.
  string(REPEAT "[0-9a-f]" 32 line_of_hex)
  string(REGEX REPLACE "(${line_of_hex})" "\\1\n    " hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  file(WRITE "${OUTPUT}"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <string_view>\n\n"
    "namespace {\n"
    "const char kText[] = {\n    ${bytes}'\\0'};\n"
    "}\n\n"
    "std::string_view ${FUNCTION}();\n"
    "std::string_view ${FUNCTION}()\n{\n"
    "    return std::string_view(kText, ${byte_count});\n}\n")
  return()
endif()

set(NVL_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(nvl_embed_text target file function)
  set(output ${CMAKE_BINARY_DIR}/generated/embedded/${function}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DFUNCTION=${function}
            -P ${NVL_EMBED_TEXT_SCRIPT}
    DEPENDS ${file} ${NVL_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
