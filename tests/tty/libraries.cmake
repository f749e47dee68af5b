# A host program that prints while the picture is shown.
add_executable(tty_printing_host ${dir}/programs/printing_host.c)
target_link_libraries(tty_printing_host PRIVATE mirtel Threads::Threads)
add_dependencies(test_${name} tty_printing_host)
