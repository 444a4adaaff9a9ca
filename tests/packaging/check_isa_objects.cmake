# Fails when an object built for an instruction set of its own defines a weak
# symbol: the linker keeps one copy of such a function for the whole program,
# maybe the one built for AVX2. OBJECTS: the objects of the targets with
# kernels, SOURCES: the kernel files (both "|"-separated); NM: nm.
string(REPLACE "|" ";" objects "${OBJECTS}")
string(REPLACE "|" ";" sources "${SOURCES}")
set(checked 0)
set(found "")
foreach(object IN LISTS objects)
  foreach(source IN LISTS sources)
    string(REPLACE "." "\\." pattern "/${source}.o")
    if(NOT object MATCHES "${pattern}(bj)?$")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    execute_process(COMMAND ${NM} -C ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "isa objects: ${NM} failed on ${object}")
    endif()
    string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" weak "${symbols}")
    foreach(line IN LISTS weak)
      # The unwinder's reference to the C++ personality routine (sanitizer
      # builds unwind through every function) is data the same in every
      # object, not code built for an instruction set.
      if(line MATCHES " V DW\\.ref\\.__gxx_personality_v0$")
        continue()
      endif()
      string(APPEND found "\n  ${object}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "isa objects: none of the kernel files' objects was found")
endif()
if(found)
  message(FATAL_ERROR "isa objects: shared inline code in kernel files:${found}")
endif()
message(STATUS "isa objects: ${checked} checked, none shares inline code")
