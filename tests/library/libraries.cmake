# A host program that ends through the library, with or without a leak.
add_executable(leaking_host ${dir}/programs/leaking_host.c)
target_link_libraries(leaking_host PRIVATE mirtel Threads::Threads)
add_dependencies(test_${name} leaking_host)
