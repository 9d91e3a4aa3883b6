# The user interface model, its headless backend (with the scripted user) and its batch backend
# (no user: the full check report).
# Included from src/platform/CMakeLists.txt after resources.cmake; paths are relative to src/platform.
vp_platform_part(vp_ui SOURCES ui/ui.cpp ui/print.cpp ui/chart.cpp LIBS vp_ui_resources vp_core)
vp_platform_part(vp_ui_headless SOURCES ui/headless.cpp ui/script.cpp ui/batch.cpp LIBS vp_ui)
