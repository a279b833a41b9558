# Checks every #include "..." under src/ against the layer table of docs/ARCHITECTURE.md:
# - a folder includes only the folders below it (the table below);
# - a core file (built into brenvik_core, brenvik_ctl or brenvikctl, as the folders' CMake lists
#   say) includes no Qt or X header and no widgets file.
# Run as: cmake -DSOURCE=<src folder> -P LayersTest.cmake
cmake_minimum_required(VERSION 3.25)

set(below_platform/linux platform platform/linux)
set(below_platform platform)
set(below_common platform common)
set(below_crash platform common crash)
set(below_memory platform common memory)
set(below_processes platform common processes)
set(below_startup platform common startup)
set(below_sysinfo platform common sysinfo)
set(below_app platform common crash memory processes startup sysinfo app)
set(below_ctl platform common memory processes startup sysinfo ctl)
# The interface picks its backend in one place; nothing else above the backend names it.
set(backend_entry platform/linux/LinuxServices.h)

# The folder a path under src/ belongs to: its first part, or platform/<backend>.
function(layer_of path out)
  if(path MATCHES "^platform/[^/]+/")
    string(REGEX MATCH "^platform/[^/]+" layer "${path}")
  else()
    string(REGEX MATCH "^[^/]+" layer "${path}")
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# The core's sources, read from the folders' CMake lists so that the check follows the build.
set(core_files)
file(GLOB_RECURSE lists RELATIVE ${SOURCE} ${SOURCE}/*/CMakeLists.txt)
foreach(list IN LISTS lists)
  get_filename_component(folder ${list} DIRECTORY)
  file(READ ${SOURCE}/${list} text)
  string(REGEX MATCHALL
         "(target_sources\\(brenvik_core|add_library\\(brenvik_ctl|add_executable\\(brenvikctl)[^)]*\\)"
         blocks "${text}")
  foreach(block IN LISTS blocks)
    string(REGEX MATCHALL "[A-Za-z0-9_/]+\\.cpp" names "${block}")
    foreach(name IN LISTS names)
      list(APPEND core_files ${folder}/${name})
    endforeach()
  endforeach()
endforeach()
if(NOT core_files)
  message(FATAL_ERROR "no core sources found in the CMake lists under ${SOURCE}")
endif()

set(qt_include "#include <(Q[A-Za-z]|xcb/|X11/)")

# A header goes with its .cpp; a header without one is a widgets file when it includes Qt.
function(is_core path out)
  string(REGEX REPLACE "\\.h$" ".cpp" source "${path}")
  if(source IN_LIST core_files)
    set(${out} TRUE PARENT_SCOPE)
  elseif(path MATCHES "\\.h$" AND NOT EXISTS ${SOURCE}/${source})
    file(STRINGS ${SOURCE}/${path} qt REGEX "${qt_include}")
    if(qt)
      set(${out} FALSE PARENT_SCOPE)
    else()
      set(${out} TRUE PARENT_SCOPE)
    endif()
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(breaks 0)
file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*.h ${SOURCE}/*.cpp)
foreach(file IN LISTS files)
  layer_of(${file} layer)
  if(NOT DEFINED below_${layer})
    message(SEND_ERROR "src/${file}: the folder ${layer} has no row in the layer table")
    math(EXPR breaks "${breaks} + 1")
    continue()
  endif()
  is_core(${file} core)
  file(STRINGS ${SOURCE}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(included ${CMAKE_MATCH_1})
      if(NOT included MATCHES "/")
        # Same-folder names are generated files (moc output) of this file's own folder.
        continue()
      endif()
      layer_of(${included} included_layer)
      if(NOT included_layer IN_LIST below_${layer} AND NOT (layer STREQUAL "platform"
                                                           AND included STREQUAL backend_entry))
        string(REPLACE ";" ", " allowed "${below_${layer}}")
        message(SEND_ERROR "src/${file} includes \"${included}\": "
                           "${layer} may include only ${allowed}")
        math(EXPR breaks "${breaks} + 1")
      elseif(core AND EXISTS ${SOURCE}/${included})
        is_core(${included} included_core)
        if(NOT included_core)
          message(SEND_ERROR "src/${file} includes \"${included}\": "
                             "a core file includes no widgets file")
          math(EXPR breaks "${breaks} + 1")
        endif()
      endif()
    elseif(core AND line MATCHES "${qt_include}")
      message(SEND_ERROR "src/${file}: \"${line}\": a core file includes no Qt or X header")
      math(EXPR breaks "${breaks} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(breaks)
  message(FATAL_ERROR "${breaks} include(s) break the layer table of docs/ARCHITECTURE.md")
endif()
message(STATUS "${count} files under src/ keep the layer table")
