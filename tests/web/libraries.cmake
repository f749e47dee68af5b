# The web front-end's messages and access rules, as tables; a host program
# that opens a box, prints and beeps; and the browser tests, one ctest each,
# in headless Chromium with Debian's python3 and selenium.
if(NOT TARGET mirtel_web)
  message(FATAL_ERROR "the web tests need the web front-end (libcivetweb-dev)")
endif()
target_link_libraries(test_${name} PRIVATE pw_web_rules)
add_executable(web_device_host ${dir}/programs/device_host.c)
target_link_libraries(web_device_host PRIVATE mirtel Threads::Threads)
add_dependencies(test_${name} web_device_host mirtel_web)

set(browser_test ${dir}/browser/browser_test.py)
file(STRINGS ${browser_test} browser_lines REGEX "^class [A-Za-z]+\\(unittest.TestCase\\)|^    def test_")
set(browser_class "")
foreach(line ${browser_lines})
  if(line MATCHES "^class ([A-Za-z]+)")
    set(browser_class ${CMAKE_MATCH_1})
  elseif(line MATCHES "def (test_[a-z0-9_]+)")
    add_test(NAME Web.${browser_class}.${CMAKE_MATCH_1}
             COMMAND /usr/bin/python3 ${browser_test} ${browser_class}.${CMAKE_MATCH_1})
    set_tests_properties(Web.${browser_class}.${CMAKE_MATCH_1} PROPERTIES
      LABELS "web;browser" TIMEOUT 600
      ENVIRONMENT "MIRTEL_BIN=${CMAKE_BINARY_DIR}/bin;MIRTEL_SOURCE=${PROJECT_SOURCE_DIR}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${browser_test})
