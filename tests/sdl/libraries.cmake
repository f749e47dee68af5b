# The test reads the window back from the X server.
find_package(X11 REQUIRED)
target_link_libraries(test_${name} PRIVATE X11::X11)
# The SDL key map, tested as a table without a window.
target_sources(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/window/sdl/sdl_keys.cpp)
target_link_libraries(test_${name} PRIVATE PkgConfig::SDL2)
