# The file replacement itself, and the programs whose files the table
# replaces.
target_link_libraries(test_${name} PRIVATE file_replace)
add_dependencies(test_${name} korvant-settings saved_both soak_faults)
