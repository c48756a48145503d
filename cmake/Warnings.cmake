# Project sources build warning-free; third-party headers are included as system headers.
function(nvl_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
