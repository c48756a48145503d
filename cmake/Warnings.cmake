# Project sources build warning-free; third-party headers are included as system headers.
function(nvl_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports false -Wrestrict positives inside std::string at -O2/-O3
    # (GCC bug 105329); the code it points to is the standard library's own.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
