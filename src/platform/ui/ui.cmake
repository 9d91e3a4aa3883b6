# The user interface model and its headless backend (with the scripted user). Included from
# src/platform/CMakeLists.txt after resources.cmake; paths are relative to src/platform.
vp_platform_part(vp_ui SOURCES ui/ui.cpp ui/print.cpp LIBS vp_ui_resources vp_core)
vp_platform_part(vp_ui_headless SOURCES ui/headless.cpp ui/script.cpp LIBS vp_ui)
