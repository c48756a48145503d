# nvl_add_layer(<name> [FOLDERS <folder>...] [BELOW <layer>])
# Builds the sources of the folders (default: the folder <name>) into the
# static library nvl_<name>, which links nvl_<below> and through it every
# layer further down.
#
# The library compiles against an include root of its own,
# <build>/layers/<name>/, that holds links to its folders and to the folders
# of the layers below and nothing else: `#include "upper/X.h"` from a lower
# layer does not compile.
#
# The program nvl_layer_check_<name> links the whole library (every object,
# used or not) with the layers below only: a call from a lower layer into an
# upper one (a function declared in a lower header but defined above) does
# not link.

set(NVL_LAYER_TARGETS "")

function(nvl_add_layer name)
  cmake_parse_arguments(arg "" "BELOW" "FOLDERS" ${ARGN})
  if(NOT arg_FOLDERS)
    set(arg_FOLDERS ${name})
  endif()
  set(folders ${arg_FOLDERS})
  if(arg_BELOW)
    get_property(below_folders GLOBAL PROPERTY NVL_LAYER_FOLDERS_${arg_BELOW})
    list(APPEND folders ${below_folders})
  endif()
  set_property(GLOBAL PROPERTY NVL_LAYER_FOLDERS_${name} ${folders})

  # The root holds links only; a link is removed as a link (file(REMOVE)),
  # never followed into the source tree.
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(GLOB entries RELATIVE ${root} LIST_DIRECTORIES true ${root}/*)
  foreach(entry IN LISTS entries)
    if(NOT entry IN_LIST folders AND IS_SYMLINK ${root}/${entry})
      file(REMOVE ${root}/${entry})
    endif()
  endforeach()
  foreach(folder IN LISTS folders)
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()

  set(sources)
  foreach(folder IN LISTS arg_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${folder_sources})
  endforeach()
  set(target nvl_${name})
  add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp ${sources})
  target_include_directories(${target} PRIVATE ${root})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
  if(arg_BELOW)
    target_link_libraries(${target} PUBLIC nvl_${arg_BELOW})
  else()
    target_link_libraries(${target} PUBLIC nvl_deps)
  endif()
  nvl_project_warnings(${target})

  set(check nvl_layer_check_${name})
  add_executable(${check} ${CMAKE_SOURCE_DIR}/cmake/layer_check_main.cpp)
  target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)

  set(NVL_LAYER_TARGETS ${NVL_LAYER_TARGETS} ${target} PARENT_SCOPE)
endfunction()
