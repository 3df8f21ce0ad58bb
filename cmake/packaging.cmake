# Release packages, made by scripts/release: a .deb of the console program with
# its manual page (CPack), and a zip of the Windows programs with the README and
# the licence (laid out by the install rules below, zipped by scripts/release).
set(CPACK_PACKAGE_NAME pk2devpatch)
set(CPACK_PACKAGE_VENDOR "The pk2devpatch authors")
set(CPACK_PACKAGE_CONTACT "The pk2devpatch authors <pk2devpatch@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "adds PIC16F1826, PIC16LF1826, PIC16F1827 and PIC16LF1827 to the PICkit 2 device file")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)

if(WIN32)
  install(TARGETS pk2devpatch-gui pk2devpatch RUNTIME DESTINATION .)
  # The 32-bit programs come from their own build folder, for older machines.
  set(PK2_WIN32_BUILD_DIR "" CACHE PATH "Build folder of the 32-bit programs to add to the zip")
  if(PK2_WIN32_BUILD_DIR)
    install(PROGRAMS ${PK2_WIN32_BUILD_DIR}/pk2devpatch-gui.exe DESTINATION .
            RENAME pk2devpatch-gui-32bit.exe)
    install(PROGRAMS ${PK2_WIN32_BUILD_DIR}/pk2devpatch.exe DESTINATION .
            RENAME pk2devpatch-32bit.exe)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  return()
endif()

# CPack takes every time in the .deb from SOURCE_DATE_EPOCH and sorts its entries.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
install(TARGETS pk2devpatch RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION share/doc/pk2devpatch)
# The manual page is the program's own --help, so the two never disagree;
# help2man dates it from SOURCE_DATE_EPOCH, gzip -n leaves out name and time.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(manual ${CMAKE_BINARY_DIR}/pk2devpatch.1.gz)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
            "--name=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" $<TARGET_FILE:pk2devpatch>
            | gzip -9n > ${manual}
    DEPENDS pk2devpatch VERBATIM)
  add_custom_target(manual ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION share/man/man1)
else()
  message(STATUS "help2man not found: the package gets no manual page")
endif()

include(CPack)
