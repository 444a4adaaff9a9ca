# The coders' kernels per instruction set. Each x86 kernel file is built for
# its own set (-mssse3, -mavx2) and runs only where the processor has it, so
# nothing else may be built with those flags; KIT_X86_KERNELS tells the code
# whether the files are in. ARMORKIT_NO_X86_KERNELS=ON leaves them out, as on
# another processor.
option(ARMORKIT_NO_X86_KERNELS "Build the coders without their x86 kernels" OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64" AND NOT ARMORKIT_NO_X86_KERNELS)
  set(ARMORKIT_X86_KERNELS ON)
else()
  set(ARMORKIT_X86_KERNELS OFF)
endif()

# armorkit_isa_kernels(<target> [SSSE3 <files>...] [AVX2 <files>...])
function(armorkit_isa_kernels target)
  cmake_parse_arguments(ARG "" "" "SSSE3;AVX2" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ARMORKIT_ISA_TARGETS ${target})
  if(NOT ARMORKIT_X86_KERNELS)
    target_compile_definitions(${target} PUBLIC KIT_X86_KERNELS=0)
    return()
  endif()
  target_compile_definitions(${target} PUBLIC KIT_X86_KERNELS=1)
  foreach(isa IN ITEMS SSSE3 AVX2)
    string(TOLOWER ${isa} flag)
    foreach(file IN LISTS ARG_${isa})
      target_sources(${target} PRIVATE ${file})
      set_property(GLOBAL APPEND PROPERTY ARMORKIT_ISA_SOURCES ${file})
      set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS -m${flag})
    endforeach()
  endforeach()
endfunction()
