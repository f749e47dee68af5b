# The library the test plants under the names of the program's libraries;
# built plain, since it is loaded (if ever) into programs of any build.
add_library(runpath_planted MODULE ${dir}/planted/planted.c)
target_compile_options(runpath_planted PRIVATE -fno-sanitize=all)
set_property(TARGET runpath_planted PROPERTY LINK_OPTIONS "")
add_dependencies(test_${name} runpath_planted korvant-settings port-emulator)
