target_link_libraries(test_${name} PRIVATE soak_runner)
add_dependencies(test_${name} korvant-monkey)
