# One suite per component. Suites that need a built file (a fixture module, a program) get its
# path as a compile definition.

# The platform layer.
vidprobe_test(test_paths SOURCES platform/test_paths.cpp platform/test_files.cpp
              platform/test_message_box.cpp LIBS vp_core)
vidprobe_test(test_provisioning SOURCES platform/test_provisioning.cpp LIBS vp_core)
vidprobe_test(test_encoding SOURCES platform/test_encoding.cpp LIBS vp_core)
vidprobe_test(test_string_list SOURCES platform/test_string_list.cpp LIBS vp_core)
vidprobe_test(test_registry SOURCES platform/test_registry.cpp LIBS vp_registry)
vidprobe_test(test_profile SOURCES platform/test_profile.cpp LIBS vp_profile)
vidprobe_test(test_strings SOURCES platform/test_strings.cpp LIBS vp_strings)

vidprobe_test(test_module SOURCES platform/test_module.cpp LIBS vp_module)
target_compile_definitions(test_module PRIVATE
  VIDPROBE_FIXTURE_VERSIONED_MODULE="$<TARGET_FILE:fixture_module_versioned>"
  VIDPROBE_FIXTURE_PLAIN_MODULE="$<TARGET_FILE:fixture_module_plain>"
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_VXD_MODULE="$<TARGET_FILE:tm_vxd>")
add_dependencies(test_module fixture_module_versioned fixture_module_plain ddraw_dll tm_vxd)

# LZ files are compressed for the tests by the SZDD compressor from Debian's mscompress; the
# tests that need it are skipped without it.
vidprobe_test(test_lz SOURCES platform/test_lz.cpp LIBS vp_lz)
find_program(VIDPROBE_MSCOMPRESS mscompress)
set(mscompress "")
if(VIDPROBE_MSCOMPRESS)
  set(mscompress ${VIDPROBE_MSCOMPRESS})
endif()
target_compile_definitions(test_lz PRIVATE VIDPROBE_MSCOMPRESS="${mscompress}")

# The MCI interpreter with its test driver module, and a module without the driver entry point.
vidprobe_test(test_mci SOURCES platform/test_mci.cpp LIBS vp_mci)
target_compile_definitions(test_mci PRIVATE
  VIDPROBE_FIXTURE_MCI_DRIVER="$<TARGET_FILE:fixture_mci_driver>"
  VIDPROBE_FIXTURE_PLAIN_MODULE="$<TARGET_FILE:fixture_module_plain>")
add_dependencies(test_mci fixture_mci_driver fixture_module_plain)

# The user interface: resources, the model, the headless backend with its scripted user.
vidprobe_test(test_dialog_templates SOURCES platform/test_dialog_templates.cpp LIBS vp_ui_resources)
vidprobe_test(test_help_file SOURCES platform/test_help_file.cpp LIBS vp_ui_resources)
add_dependencies(test_help_file help_files)  # it reads the copies beside the program too
vidprobe_test(test_ui_model SOURCES platform/test_ui_model.cpp LIBS vp_ui)
vidprobe_test(test_headless SOURCES platform/test_headless.cpp LIBS vp_ui_headless)

# The Qt backend, off screen. Its own main creates the application, so it is built here rather
# than with vidprobe_test; QT_QPA_PLATFORM is set for discovery by that main as well.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(test_qt_backend platform/test_qt_backend.cpp)
target_link_libraries(test_qt_backend PRIVATE vp_ui_qt vp_testsupport vp_qt_test_main Qt6::Test)
gtest_discover_tests(test_qt_backend DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "VIDPROBE_LANG=en"
                                ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen"
                                TIMEOUT 120)

# The mirror of the test screen's windows, off screen like the backend's tests.
add_executable(test_screen_mirror platform/test_screen_mirror.cpp)
target_link_libraries(test_screen_mirror PRIVATE vp_ui_qt vp_adapter vp_testsupport vp_qt_test_main)
target_compile_definitions(test_screen_mirror PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_ADAPTER_PROFILES="${PROJECT_SOURCE_DIR}/data/machine/WINDOWS/SYSTEM")
add_dependencies(test_screen_mirror ddraw_dll)
gtest_discover_tests(test_screen_mirror DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen"
                     TIMEOUT 120)

# Result codes and the result log.
vidprobe_test(test_result_codes SOURCES report/test_result_codes.cpp LIBS vp_report)
vidprobe_test(test_result_log SOURCES report/test_result_log.cpp LIBS vp_report)

# The program's frame: settings, configuration, files, start-up, shared dialog support.
vidprobe_test(test_app_settings SOURCES app/test_settings.cpp LIBS vp_app)
vidprobe_test(test_app_text SOURCES app/test_text_and_paths.cpp LIBS vp_app)
vidprobe_test(test_app_config SOURCES app/test_config_file.cpp app/test_startup_config.cpp
              LIBS vp_app)
vidprobe_test(test_app_frame SOURCES app/test_switches.cpp app/test_dialog_support.cpp
              LIBS vp_app)
vidprobe_test(test_app_files SOURCES app/test_file_search.cpp app/test_module_loader.cpp
              LIBS vp_app)
target_compile_definitions(test_app_files PRIVATE
  FIXTURE_MODULE_DIR="$<TARGET_FILE_DIR:fixture_module_versioned>")
add_dependencies(test_app_files fixture_module_versioned fixture_module_plain)
# Start-up, with the decoder's MCI device played by the MCI test driver.
vidprobe_test(test_app_startup SOURCES app/test_startup.cpp LIBS vp_app)
target_compile_definitions(test_app_startup PRIVATE
  VIDPROBE_FIXTURE_MCI_DRIVER="$<TARGET_FILE:fixture_mci_driver>")
add_dependencies(test_app_startup fixture_mci_driver)

# The commands, driven as a user or a script would.
vidprobe_test(test_vidprobe_reg SOURCES tools/test_vidprobe_reg.cpp LIBS vp_registry)
target_compile_definitions(test_vidprobe_reg PRIVATE
  VIDPROBE_REG_COMMAND="$<TARGET_FILE:vidprobe-reg>")
add_dependencies(test_vidprobe_reg vidprobe-reg)
vidprobe_test(test_unattended SOURCES e2e/test_unattended.cpp LIBS vp_registry)
target_compile_definitions(test_unattended PRIVATE VIDPROBE_COMMAND="$<TARGET_FILE:vidprobe>")
add_dependencies(test_unattended vidprobe program_files help_files)
vidprobe_test(test_doc_examples SOURCES e2e/test_doc_examples.cpp)
target_compile_definitions(test_doc_examples PRIVATE VIDPROBE_COMMAND="$<TARGET_FILE:vidprobe>")
add_dependencies(test_doc_examples vidprobe program_files help_files)

# The installation check: the DirectDraw capability report.
vidprobe_test(test_capability_report SOURCES install/test_capability_report.cpp LIBS vp_install)
# The installation rules, on fixtures and on the delivered configuration file with a machine
# provisioned from the installed template.
vidprobe_test(test_installation_check SOURCES install/test_installation_check.cpp LIBS vp_install)
target_compile_definitions(test_installation_check PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_FIXTURE_VERSIONED_MODULE="$<TARGET_FILE:fixture_module_versioned>")
add_dependencies(test_installation_check program_files ddraw_dll tm_vxd fixture_module_versioned)
# The DirectDraw dialog opened from the main dialog with the Qt backend, off screen.
add_executable(test_ddraw_dialog_qt install/test_ddraw_dialog_qt.cpp)
target_link_libraries(test_ddraw_dialog_qt PRIVATE vp_frame vp_ui_qt vp_testsupport
                      vp_qt_test_main Qt6::Test)
target_compile_definitions(test_ddraw_dialog_qt PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_ADAPTER_PROFILES="${PROJECT_SOURCE_DIR}/data/machine/WINDOWS/SYSTEM")
add_dependencies(test_ddraw_dialog_qt ddraw_dll)
gtest_discover_tests(test_ddraw_dialog_qt DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen"
                     TIMEOUT 120)

# The DirectDraw test engine.
vidprobe_test(test_surface_catalogue SOURCES engine/test_surface_catalogue.cpp LIBS vp_engine)

# The emulated display adapter's pixel work.
vidprobe_test(test_pixels SOURCES drivers/test_pixels.cpp LIBS vp_adapter_pixels)

# The emulated display adapter, through DDRAW.DLL loaded as the program loads it, on the shipped
# profiles.
vidprobe_test(test_adapter SOURCES drivers/test_adapter.cpp LIBS vp_adapter vp_module)
target_compile_definitions(test_adapter PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_ADAPTER_PROFILES="${PROJECT_SOURCE_DIR}/data/machine/WINDOWS/SYSTEM")
add_dependencies(test_adapter ddraw_dll)
vidprobe_test(test_window_system SOURCES drivers/test_window_system.cpp LIBS vp_adapter)
target_compile_definitions(test_window_system PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_ADAPTER_PROFILES="${PROJECT_SOURCE_DIR}/data/machine/WINDOWS/SYSTEM")
add_dependencies(test_window_system ddraw_dll)
vidprobe_test(test_test_engine SOURCES engine/test_test_engine.cpp LIBS vp_engine)
target_compile_definitions(test_test_engine PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_VXD_MODULE="$<TARGET_FILE:tm_vxd>"
  VIDPROBE_ADAPTER_PROFILES="${PROJECT_SOURCE_DIR}/data/machine/WINDOWS/SYSTEM")
add_dependencies(test_test_engine ddraw_dll tm_vxd)
vidprobe_test(test_test_surfaces SOURCES engine/test_test_surfaces.cpp LIBS vp_engine vp_ui_headless)
target_compile_definitions(test_test_surfaces PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_ADAPTER_PROFILES="${PROJECT_SOURCE_DIR}/data/machine/WINDOWS/SYSTEM")
add_dependencies(test_test_surfaces ddraw_dll)
vidprobe_test(test_timing SOURCES drivers/test_timing.cpp LIBS vp_adapter vp_module vp_devices)
target_compile_definitions(test_timing PRIVATE
  VIDPROBE_DDRAW_MODULE="$<TARGET_FILE:ddraw_dll>"
  VIDPROBE_ADAPTER_PROFILES="${PROJECT_SOURCE_DIR}/data/machine/WINDOWS/SYSTEM")
add_dependencies(test_timing ddraw_dll)

# The Options dialog: under a scripted user, from the program run unattended, and with the Qt
# backend off screen (its own main creates the application).
vidprobe_test(test_options SOURCES options/test_options_dialog.cpp LIBS vp_options vp_ui_headless)
vidprobe_test(test_options_unattended SOURCES options/test_options_unattended.cpp LIBS vp_options)
target_compile_definitions(test_options_unattended PRIVATE
  VIDPROBE_COMMAND="$<TARGET_FILE:vidprobe>")
add_dependencies(test_options_unattended vidprobe program_files help_files)
add_executable(test_options_qt options/test_options_qt.cpp)
target_link_libraries(test_options_qt PRIVATE vp_options vp_ui_qt vp_testsupport vp_qt_test_main
                      Qt6::Test)
gtest_discover_tests(test_options_qt DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "VIDPROBE_LANG=en"
                                ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen"
                                TIMEOUT 120)

# Saving and printing the result log: the headless backend's recording printer.
vidprobe_test(test_save_print SOURCES report/test_save_print.cpp LIBS vp_save_print vp_ui_headless)
# The same into PDF files through the Qt printer, read back with pdftotext (poppler-utils).
vidprobe_test(test_print_pdf SOURCES report/test_print_pdf.cpp
              LIBS vp_save_print vp_ui_headless vp_ui_qt)
find_program(VIDPROBE_PDFTOTEXT pdftotext)
set(pdftotext "")
if(VIDPROBE_PDFTOTEXT)
  set(pdftotext ${VIDPROBE_PDFTOTEXT})
endif()
target_compile_definitions(test_print_pdf PRIVATE VIDPROBE_PDFTOTEXT="${pdftotext}")
# On a real CUPS queue: tools/cups-print-check starts a private cupsd with a cups-pdf queue and
# runs the test; skipped (77) where cupsd cannot be started. It installs the Debian packages cups
# and printer-driver-cups-pdf when they are missing (VIDPROBE_CUPS_INSTALL=1).
add_executable(test_print_cups report/test_print_cups.cpp)
target_link_libraries(test_print_cups PRIVATE vp_save_print vp_ui_qt vp_testsupport vp_qt_test_main)
target_compile_definitions(test_print_cups PRIVATE VIDPROBE_PDFTOTEXT="${pdftotext}")
add_test(NAME print_cups_queue
         COMMAND ${PROJECT_SOURCE_DIR}/tools/cups-print-check $<TARGET_FILE:test_print_cups>)
set_tests_properties(print_cups_queue PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                     ENVIRONMENT "VIDPROBE_LANG=en;QT_QPA_PLATFORM=offscreen;VIDPROBE_CUPS_INSTALL=1")
