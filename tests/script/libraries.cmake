# The example terminal program, built against the library of this build, so
# that scripts can be played against a program other than korvant.
add_executable(terminal_demo ${PROJECT_SOURCE_DIR}/examples/terminal/terminal_demo.c)
target_link_libraries(terminal_demo PRIVATE mirtel Threads::Threads)
add_dependencies(test_script terminal_demo)
target_compile_options(terminal_demo PRIVATE -finput-charset=UTF-8 -fexec-charset=CP866)
