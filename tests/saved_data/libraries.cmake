# Host programs with and without saved data areas. They are built without
# sanitizer instrumentation: padding around their globals would change the
# areas' sizes and contents.
foreach(form both:1:1 lower:2:2 sv_only:1:0 none:0:0)
  string(REPLACE ":" ";" parts ${form})
  list(GET parts 0 suffix)
  list(GET parts 1 sv)
  list(GET parts 2 si)
  add_executable(saved_${suffix} ${dir}/programs/saved_areas.cpp)
  target_link_libraries(saved_${suffix} PRIVATE mirtel)
  target_compile_options(saved_${suffix} PRIVATE -fno-sanitize=all)
  if(NOT sv STREQUAL "0")
    target_compile_definitions(saved_${suffix} PRIVATE SAVED_SV=${sv})
  endif()
  if(NOT si STREQUAL "0")
    target_compile_definitions(saved_${suffix} PRIVATE SAVED_SI=${si})
  endif()
  add_dependencies(test_${name} saved_${suffix})
endforeach()
