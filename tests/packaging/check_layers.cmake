# Checks the #include lines of the layers against what each may include:
#   platform/  platform/ only (the DOS and PC services on Linux)
#   coderkit/  platform/, coderkit/
#   armortxt/, unarmtxt/  platform/, coderkit/ and their own folder
#   adscreen/  platform/, coderkit/contact.h alone, and its own folder
# A quoted include names a layer by its first folder ("platform/files.h"),
# or a file beside the includer or under its own program's folder. An
# include that cannot be placed is wrong too. Angle includes are the
# system's, unless they name a layer's folder.
# Usage: cmake -DROOT=<source tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

set(layers platform coderkit armortxt unarmtxt adscreen)
set(allowed_platform platform)
set(allowed_coderkit platform coderkit)
set(allowed_armortxt platform coderkit armortxt)
set(allowed_unarmtxt platform coderkit unarmtxt)
set(allowed_adscreen platform adscreen)
# Single files a layer may take from a layer it may not otherwise use.
set(allowed_files_adscreen coderkit/contact.h)

set(wrong 0)
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${ROOT}
    ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.h.in)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    get_filename_component(dir ${source} DIRECTORY)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(name ${CMAKE_MATCH_1})
        set(quoted TRUE)
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(name ${CMAKE_MATCH_1})
        set(quoted FALSE)
      else()
        continue()
      endif()
      # Where the included file lives, as a path from the top of the tree.
      set(target "")
      string(REGEX MATCH "^[^/]+" first "${name}")
      if(first IN_LIST layers)
        set(target ${name})
      elseif(quoted AND EXISTS ${ROOT}/${dir}/${name})
        file(REAL_PATH ${ROOT}/${dir}/${name} full)
        file(REAL_PATH ${ROOT} top)
        file(RELATIVE_PATH target ${top} ${full})
      elseif(quoted AND EXISTS ${ROOT}/${layer}/${name})
        set(target ${layer}/${name})
      elseif(quoted)
        message("${source}: #include \"${name}\": not found beside it nor in a layer")
        math(EXPR wrong "${wrong} + 1")
        continue()
      else()
        continue()  # the system's
      endif()
      string(REGEX MATCH "^[^/]+" target_layer "${target}")
      if(target_layer IN_LIST allowed_${layer})
        continue()
      endif()
      if(target IN_LIST allowed_files_${layer})
        continue()
      endif()
      message("${source}: #include \"${name}\": ${layer}/ may not include from ${target_layer}/")
      math(EXPR wrong "${wrong} + 1")
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "layers: no source files under ${ROOT}")
endif()
if(wrong GREATER 0)
  message(FATAL_ERROR "layers: ${wrong} wrong includes in ${checked} files")
endif()
message("layers: ${checked} files, every include within its layer's rules")
