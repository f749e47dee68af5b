# The port emulator program and a probe that stands in for one.
add_executable(probe_port ${dir}/programs/probe_port.cpp)
target_include_directories(probe_port PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(test_${name} port-emulator probe_port)
