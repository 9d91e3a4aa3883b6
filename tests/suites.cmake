# One suite per component.
vidprobe_suite(test_paths SOURCES platform/test_paths.cpp platform/test_files.cpp
               platform/test_message_box.cpp LIBS vp_core)
vidprobe_suite(test_string_list SOURCES platform/test_string_list.cpp LIBS vp_core)
vidprobe_suite(test_registry SOURCES platform/test_registry.cpp LIBS vp_registry)
vidprobe_suite(test_profile SOURCES platform/test_profile.cpp LIBS vp_profile)
vidprobe_suite(test_strings SOURCES platform/test_strings.cpp LIBS vp_strings)
vidprobe_suite(test_module SOURCES platform/test_module.cpp LIBS vp_module)
vidprobe_suite(test_lz SOURCES platform/test_lz.cpp LIBS vp_lz)
vidprobe_suite(test_result_codes SOURCES report/test_result_codes.cpp LIBS vp_report)
vidprobe_suite(test_app_settings SOURCES app/test_settings.cpp LIBS vp_app)
vidprobe_suite(test_app_text SOURCES app/test_text_and_paths.cpp LIBS vp_app)
vidprobe_suite(test_app_files SOURCES app/test_file_search.cpp app/test_module_loader.cpp LIBS vp_app)
vidprobe_suite(test_app_config SOURCES app/test_config_file.cpp app/test_startup_config.cpp LIBS vp_app)
vidprobe_suite(test_encoding SOURCES platform/test_encoding.cpp LIBS vp_core)
# vidprobe-reg, driven as a user would; the command's path is handed to the test.
vidprobe_suite(test_vidprobe_reg SOURCES tools/test_vidprobe_reg.cpp LIBS vp_registry)
if(TARGET test_vidprobe_reg AND TARGET vidprobe-reg)
  target_compile_definitions(test_vidprobe_reg PRIVATE VIDPROBE_REG_COMMAND="$<TARGET_FILE:vidprobe-reg>")
  add_dependencies(test_vidprobe_reg vidprobe-reg)
endif()

# The module and LZ suites: where the fixture modules are, and the SZDD compressor to make
# compressed files with.
if(TARGET test_module AND TARGET fixture_module_versioned)
  target_compile_definitions(test_module PRIVATE
    VIDPROBE_FIXTURE_VERSIONED_MODULE="$<TARGET_FILE:fixture_module_versioned>"
    VIDPROBE_FIXTURE_PLAIN_MODULE="$<TARGET_FILE:fixture_module_plain>")
  add_dependencies(test_module fixture_module_versioned fixture_module_plain)
endif()
if(TARGET test_lz)
  find_program(VIDPROBE_MSCOMPRESS mscompress)
  set(mscompress "")  # the tests that need it are skipped without it
  if(VIDPROBE_MSCOMPRESS)
    set(mscompress ${VIDPROBE_MSCOMPRESS})
  endif()
  target_compile_definitions(test_lz PRIVATE VIDPROBE_MSCOMPRESS="${mscompress}")
endif()
if(TARGET test_app_files AND TARGET fixture_module_versioned)
  target_compile_definitions(test_app_files PRIVATE
    FIXTURE_MODULE_DIR="$<TARGET_FILE_DIR:fixture_module_versioned>")
  add_dependencies(test_app_files fixture_module_versioned fixture_module_plain)
endif()
vidprobe_suite(test_app_frame SOURCES app/test_switches.cpp app/test_dialog_support.cpp LIBS vp_app)
vidprobe_suite(test_result_log SOURCES report/test_result_log.cpp LIBS vp_report)
