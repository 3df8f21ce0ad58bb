# Release builds name their source files relative to the source folder (in
# __FILE__ and in any debug information), so the programs are the same bytes
# whatever folder they are built in. Other builds keep full paths for the
# debugger.
set(pk2_release_cxx "$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>")
add_compile_options("$<${pk2_release_cxx}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
                    "$<${pk2_release_cxx}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
