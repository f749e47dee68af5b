target_link_libraries(test_${name} PRIVATE soak_runner)
add_dependencies(test_${name} korvant-monkey)
# The soak tools play whole program runs, dozens of them in a test; a loaded
# machine stretches that well past the usual limit, and the tools' own run
# limits (240 s for a monkey) are what tell a hang.
set(test_time_limit 600)
