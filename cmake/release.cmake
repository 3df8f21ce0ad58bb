# The release's parameters, in one place: the maintainer and the home page,
# which scripts/release takes from its environment or arguments. The .deb's
# fields, the changelog, the usage's lines on bug reports (and so the manual
# page) and the version all come from here. Without both parameters the build
# is a local one: its version ends in ~local and it names no maintainer, so
# that a made-up address never reaches a published package. The version is
# in the cache for scripts/release, which names the zip with it.
set(PK2_MAINTAINER "" CACHE STRING "The maintainer, as NAME <ADDRESS>; empty for a local build")
set(PK2_HOMEPAGE "" CACHE STRING "The project's home page (https://...); empty for a local build")

if(PK2_MAINTAINER AND PK2_HOMEPAGE)
  if(NOT PK2_MAINTAINER MATCHES "^[^<>,]*[^<>, ] <([^<>@ ]+@[^<>@ ]+)>$")
    message(FATAL_ERROR "PK2_MAINTAINER is not NAME <ADDRESS>: ${PK2_MAINTAINER}")
  endif()
  set(PK2_BUG_ADDRESS ${CMAKE_MATCH_1})
  if(NOT PK2_HOMEPAGE MATCHES "^https://[^ ]+$")
    message(FATAL_ERROR "PK2_HOMEPAGE is not an https:// address: ${PK2_HOMEPAGE}")
  endif()
  set(PK2_PACKAGE_VERSION ${PROJECT_VERSION} CACHE INTERNAL "")
  set(PK2_PACKAGE_MAINTAINER ${PK2_MAINTAINER})
else()
  set(PK2_BUG_ADDRESS "")
  set(PK2_PACKAGE_VERSION ${PROJECT_VERSION}~local CACHE INTERNAL "")
  # The .deb needs a Maintainer; this one says what the package is.
  set(PK2_PACKAGE_MAINTAINER "pk2devpatch local build <local-build@pk2devpatch.invalid>")
endif()

# The copyright line of LICENSE, which --version and the manual page show.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PK2_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

# What a program that tells its version, and where to report bugs, is built with.
function(pk2_add_release_definitions target)
  target_compile_definitions(${target} PRIVATE
    PROGRAM_VERSION="${PK2_PACKAGE_VERSION}"
    PROGRAM_COPYRIGHT="${PK2_COPYRIGHT}"
    PROGRAM_BUG_ADDRESS="${PK2_BUG_ADDRESS}"
    PROGRAM_HOME_PAGE="${PK2_HOMEPAGE}")
endfunction()
