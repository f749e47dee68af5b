# The test reads the window back from the X server.
find_package(X11 REQUIRED)
target_link_libraries(test_${name} PRIVATE X11::X11)
