# The port emulator program, a probe that stands in for one, and a port
# program that plays a script (hostile records, timed bytes).
add_executable(probe_port ${dir}/programs/probe_port.cpp)
target_include_directories(probe_port PRIVATE ${PROJECT_SOURCE_DIR})
add_executable(scripted_port ${dir}/programs/scripted_port.cpp)
target_include_directories(scripted_port PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(test_${name} port-emulator probe_port scripted_port)
