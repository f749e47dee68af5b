find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(test_settings_tool PRIVATE nlohmann_json::nlohmann_json)
add_dependencies(test_settings_tool korvant-settings)
target_compile_definitions(test_settings_tool PRIVATE
  SCHEMA_PATH="${PROJECT_SOURCE_DIR}/tools/korvant-settings/settings.schema.json")
add_dependencies(test_settings_tool korvant-monkey)
# The tool's work in memory, beside the program's loader.
target_link_libraries(test_settings_tool PRIVATE korvant_settings_json)
