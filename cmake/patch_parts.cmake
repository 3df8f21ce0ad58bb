# The parts the patch adds and the revision it marks a file with, read once
# from patcher/format/patch_parts.txt for all that names them: the C++
# description (a generated header), the programs' version information (a
# header for windres) and the packages' fields.
set(PK2_PATCH_PARTS_FILE ${PROJECT_SOURCE_DIR}/patcher/format/patch_parts.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PK2_PATCH_PARTS_FILE})
file(STRINGS ${PK2_PATCH_PARTS_FILE} PK2_PART_NAMES REGEX "^part ")
list(TRANSFORM PK2_PART_NAMES REPLACE "^part " "")
file(STRINGS ${PK2_PATCH_PARTS_FILE} revision REGEX "^revision [0-9]+$")
string(REPLACE "revision " "" PK2_PATCHED_REVISION "${revision}")
list(LENGTH PK2_PART_NAMES PK2_PART_COUNT)
if(PK2_PART_COUNT EQUAL 0 OR NOT PK2_PATCHED_REVISION MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${PK2_PATCH_PARTS_FILE} names no part or no revision")
endif()

# As a sentence lists them: "A, B, C and D".
set(PK2_PART_NAMES_IN_PROSE ${PK2_PART_NAMES})
list(POP_BACK PK2_PART_NAMES_IN_PROSE last)
list(JOIN PK2_PART_NAMES_IN_PROSE ", " PK2_PART_NAMES_IN_PROSE)
if(PK2_PART_NAMES_IN_PROSE)
  string(APPEND PK2_PART_NAMES_IN_PROSE " and ")
endif()
string(APPEND PK2_PART_NAMES_IN_PROSE ${last})

# How the programmer software shows the revision, as the version's last two
# digits: 1.62.01.
string(LENGTH "${PK2_PATCHED_REVISION}" digits)
if(digits EQUAL 1)
  set(PK2_PATCHED_VERSION_END ".0${PK2_PATCHED_REVISION}")
else()
  set(PK2_PATCHED_VERSION_END ".${PK2_PATCHED_REVISION}")
endif()

list(JOIN PK2_PART_NAMES "\", \"" PK2_PART_NAMES_QUOTED)
set(PK2_PART_NAMES_QUOTED "\"${PK2_PART_NAMES_QUOTED}\"")
set(PK2_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/patcher/format/patch_parts.h.in
               ${PK2_GENERATED_DIR}/patch_parts.h @ONLY)
# What each program's version information says it does.
file(CONFIGURE OUTPUT ${PK2_GENERATED_DIR}/patch_parts.rc.h CONTENT
  "// Made by the build from patcher/format/patch_parts.txt.
#define PK2_PATCH_SUMMARY \"Adds ${PK2_PART_NAMES_IN_PROSE} to PK2DeviceFile.dat\"
" @ONLY)
