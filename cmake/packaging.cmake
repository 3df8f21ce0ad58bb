# Release packages, made by scripts/release: a .deb of the console program with
# its manual page (CPack), and a zip of the Windows programs with a readme and
# the licence and the messages (laid out by the install rules below, zipped by
# scripts/release).
set(CPACK_PACKAGE_NAME pk2devpatch)
set(CPACK_PACKAGE_VENDOR "The pk2devpatch authors")
# The maintainer, the home page and the version are the release's parameters
# (cmake/release.cmake).
set(CPACK_PACKAGE_CONTACT ${PK2_PACKAGE_MAINTAINER})
# The parts and the revision are those of patcher/format/patch_parts.txt
# (cmake/patch_parts.cmake). The synopsis names the parts while it keeps
# within the 80 columns Debian allows it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adds ${PK2_PART_NAMES_IN_PROSE} to PK2DeviceFile.dat")
string(LENGTH "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" length)
if(length GREATER 79)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "adds ${PK2_PART_COUNT} microcontrollers to the PICkit 2 device file")
endif()

# text on lines of at most width characters, broken at blanks.
function(pk2_wrap text width out)
  string(REGEX MATCHALL "[^ ]+" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER width)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${lines}${line}" PARENT_SCOPE)
endfunction()
pk2_wrap("pk2devpatch adds the microcontrollers ${PK2_PART_NAMES_IN_PROSE} to \
PK2DeviceFile.dat, the device database of the PICkit 2 programmer software, and lists them in \
the readme beside it, after which the file's version ends in ${PK2_PATCHED_VERSION_END}. It \
keeps the original files in a folder Saved beside them, can tell beforehand what it would do \
(--check), and puts the originals back (--restore). Every check runs before anything is \
written, and a failure or a crash leaves each file whole: as it was, or patched." 72
  CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)

if(WIN32)
  # At the top one program to start: the 32-bit window program, which runs on
  # every Windows the programs support, 64-bit ones included; the others in a
  # folder named for what they are. The texts have Windows line ends.
  # The names are those in the programs' version information (their .rc files).
  set(PK2_MAIN_PROGRAM "PK2 Device File Patch.exe")
  set(PK2_OTHER_FOLDER "Console and 64-bit programs")
  install(TARGETS pk2devpatch-gui pk2devpatch RUNTIME DESTINATION "${PK2_OTHER_FOLDER}")
  set(PK2_WIN32_BUILD_DIR "" CACHE PATH "Build folder of the 32-bit programs to add to the zip")
  if(PK2_WIN32_BUILD_DIR)
    install(PROGRAMS ${PK2_WIN32_BUILD_DIR}/pk2devpatch-gui.exe DESTINATION .
            RENAME "${PK2_MAIN_PROGRAM}")
    install(PROGRAMS ${PK2_WIN32_BUILD_DIR}/pk2devpatch.exe DESTINATION "${PK2_OTHER_FOLDER}"
            RENAME pk2devpatch-32bit.exe)
  endif()
  # The readme says what the prompt for administrator rights will name: the
  # publisher of the programs' signature (scripts/sign publisher), or none.
  set(PK2_PUBLISHER "" CACHE STRING "The publisher the programs' signature names; empty if unsigned")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(texts ${PROJECT_SOURCE_DIR}/packaging/windows_texts.py)
  set(readme_values VERSION=${PK2_PACKAGE_VERSION} "MAIN_PROGRAM=${PK2_MAIN_PROGRAM}"
      "OTHER_FOLDER=${PK2_OTHER_FOLDER}" "PARTS=${PK2_PART_NAMES_IN_PROSE}"
      VERSION_END=${PK2_PATCHED_VERSION_END} "publisher=${PK2_PUBLISHER}")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/messages.txt
    COMMAND Python3::Interpreter ${texts} readme ${PROJECT_SOURCE_DIR}/packaging/README.txt
            ${CMAKE_BINARY_DIR}/README.txt ${readme_values}
    COMMAND Python3::Interpreter ${texts} messages ${PROJECT_SOURCE_DIR}/docs/messages.md
            ${CMAKE_BINARY_DIR}/messages.txt
    DEPENDS ${texts} ${PROJECT_SOURCE_DIR}/packaging/README.txt
            ${PROJECT_SOURCE_DIR}/docs/messages.md
    VERBATIM)
  add_custom_target(windows_texts ALL
                    DEPENDS ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/messages.txt)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/messages.txt
                ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  return()
endif()

# CPack takes every time in the .deb from SOURCE_DATE_EPOCH and sorts its entries.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PK2_PACKAGE_VERSION})
if(PK2_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PK2_HOMEPAGE})
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
install(TARGETS pk2devpatch RUNTIME DESTINATION bin)
# Stripped as Debian strips programs: the release links with -s, and the
# compilers' names in .comment go as well.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/pk2devpatch\" COMMAND_ERROR_IS_FATAL ANY)")
# The documents Debian asks for: the licence as a machine-readable copyright
# file and the changelog in Debian's format, made from the tree's own files;
# and the documents for someone who installed the package, side by side, with
# the links between them made to work there, compressed as policy asks.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(debian_docs ${CMAKE_BINARY_DIR}/debian-docs)
set(package_documents
    packaging/README.md docs/messages.md docs/device-file.md docs/reliability.md SECURITY.md)
set(document_sources "")
set(installed_documents ${debian_docs}/changelog.gz)
foreach(document IN LISTS package_documents)
  list(APPEND document_sources ${PROJECT_SOURCE_DIR}/${document})
  get_filename_component(name ${document} NAME)
  list(APPEND installed_documents ${debian_docs}/${name}.gz)
endforeach()
list(TRANSFORM installed_documents REPLACE "\\.gz$" "" OUTPUT_VARIABLE written_documents)
add_custom_command(
  OUTPUT ${debian_docs}/copyright ${installed_documents}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_docs}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/debian_docs.py
          LICENSE CHANGELOG.md ${PK2_PACKAGE_VERSION} ${CPACK_PACKAGE_CONTACT} ${debian_docs}
          ${package_documents}
  COMMAND gzip -9nf ${written_documents}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian_docs.py ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${document_sources}
  VERBATIM)
add_custom_target(debian_docs ALL DEPENDS ${debian_docs}/copyright ${installed_documents})
install(FILES ${debian_docs}/copyright ${installed_documents} DESTINATION share/doc/pk2devpatch)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION share/lintian/overrides RENAME pk2devpatch)
# The manual page is the program's own --help and --version, so they never
# disagree; help2man dates it from SOURCE_DATE_EPOCH, gzip -n leaves out name
# and time.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(manual ${CMAKE_BINARY_DIR}/pk2devpatch.1.gz)
  pk2_started_program(pk2devpatch console_program)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${HELP2MAN} --no-info "--name=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}"
            --include=${PROJECT_SOURCE_DIR}/packaging/pk2devpatch.h2m ${console_program}
            | gzip -9n > ${manual}
    DEPENDS pk2devpatch ${PROJECT_SOURCE_DIR}/packaging/pk2devpatch.h2m VERBATIM)
  add_custom_target(manual ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION share/man/man1)
else()
  message(STATUS "help2man not found: the package gets no manual page")
endif()

include(CPack)
