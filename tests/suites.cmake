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

# The MCI interpreter: its fixture driver module (installed into each test's machine root) and a
# module without the driver entry point.
if(TARGET fixture_mci_driver AND TARGET fixture_module_plain)
  vidprobe_suite(test_mci SOURCES platform/test_mci.cpp LIBS vp_mci)
endif()
if(TARGET test_mci)
  target_compile_definitions(test_mci PRIVATE
    VIDPROBE_FIXTURE_MCI_DRIVER="$<TARGET_FILE:fixture_mci_driver>"
    VIDPROBE_FIXTURE_PLAIN_MODULE="$<TARGET_FILE:fixture_module_plain>")
  add_dependencies(test_mci fixture_mci_driver fixture_module_plain)
endif()

# The user interface model, and the headless backend with its scripted user.
vidprobe_suite(test_ui_model SOURCES platform/test_ui_model.cpp LIBS vp_ui)
vidprobe_suite(test_headless SOURCES platform/test_headless.cpp LIBS vp_ui_headless)

# User interface resources: dialog templates, icons and bitmaps, help files.
vidprobe_suite(test_dialog_templates SOURCES platform/test_dialog_templates.cpp LIBS vp_ui_resources)
vidprobe_suite(test_help_file SOURCES platform/test_help_file.cpp LIBS vp_ui_resources)
if(TARGET test_help_file AND TARGET help_files)
  add_dependencies(test_help_file help_files)  # it reads the copies beside the program too
endif()

# The Qt backend, off screen. Its own main creates the application, so it is built here rather
# than with vidprobe_test; QT_QPA_PLATFORM is set for discovery by that main as well.
if(TARGET vp_ui_qt AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/platform/test_qt_backend.cpp)
  find_package(Qt6 QUIET COMPONENTS Test)
  if(Qt6Test_FOUND)
    add_executable(test_qt_backend platform/test_qt_backend.cpp)
    target_link_libraries(test_qt_backend PRIVATE vp_ui_qt vp_testsupport Qt6::Test GTest::gtest)
    gtest_discover_tests(test_qt_backend DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "VIDPROBE_LANG=en"
                                    ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen"
                                    TIMEOUT 120)
  endif()
endif()

# Start-up with the decoder's MCI device played by the MCI test driver.
if(TARGET fixture_mci_driver)
  vidprobe_suite(test_app_startup SOURCES app/test_startup.cpp LIBS vp_app)
endif()
if(TARGET test_app_startup)
  target_compile_definitions(test_app_startup PRIVATE
    VIDPROBE_FIXTURE_MCI_DRIVER="$<TARGET_FILE:fixture_mci_driver>")
  add_dependencies(test_app_startup fixture_mci_driver)
endif()

# The program end to end, as a user without a display runs it.
if(TARGET vidprobe)
  vidprobe_suite(test_unattended SOURCES e2e/test_unattended.cpp LIBS vp_registry)
endif()
if(TARGET test_unattended)
  target_compile_definitions(test_unattended PRIVATE VIDPROBE_COMMAND="$<TARGET_FILE:vidprobe>")
  add_dependencies(test_unattended vidprobe program_files help_files)
endif()
