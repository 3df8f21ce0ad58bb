# The path by which the build and the tests start one of the project's
# programs: the program itself, or, cross-built for another processor, a
# launcher that runs it under the emulator, as this machine cannot.
function(pk2_started_program target variable)
  if(CMAKE_CROSSCOMPILING AND NOT WIN32)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
    # Named as the program, which help2man takes its name from.
    set(launcher ${CMAKE_CURRENT_BINARY_DIR}/emulated/${target})
    file(GENERATE OUTPUT ${launcher}
         CONTENT "#!/bin/sh\nexec '${emulator}' '$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set(${variable} ${launcher} PARENT_SCOPE)
  else()
    set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()
