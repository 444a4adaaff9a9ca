# The README's install lines name the package cpack writes: every
# "armorkit_<version>-<release>_<arch>.deb" in it carries the project's
# version. .ci/packaging-check.sh holds the whole name and the dependency
# list to the package itself; this catches a version bump without dpkg.
# Usage: cmake -DREADME=<README.md> -DVERSION=<x.y.z> -P check_readme_package.cmake
file(STRINGS "${README}" lines REGEX "armorkit_[^ /]*\\.deb")
if(NOT lines)
  message(FATAL_ERROR "readme: ${README} names no armorkit_*.deb")
endif()
set(wrong 0)
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "armorkit_[^ /]*\\.deb" names "${line}")
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^armorkit_${VERSION}-[0-9]+_[a-z0-9]+\\.deb$")
      message(SEND_ERROR "readme: ${name} is not a package of version ${VERSION}")
      math(EXPR wrong "${wrong} + 1")
    endif()
  endforeach()
endforeach()
if(wrong GREATER 0)
  message(FATAL_ERROR "readme: ${wrong} package names of another version")
endif()
