# The Qt 6 Widgets backend of the user interface, and the single-instance rule. Included from
# src/platform/CMakeLists.txt after ui.cmake. Not part of vp_platform: only what shows real
# windows links it (the program, tools/render-dialogs, its tests).
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg Network PrintSupport)
add_library(vp_ui_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qt_backend.cpp ${CMAKE_CURRENT_LIST_DIR}/dialog_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prompts.cpp ${CMAKE_CURRENT_LIST_DIR}/help_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_text.cpp ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_app.cpp ${CMAKE_CURRENT_LIST_DIR}/screen_mirror.cpp ${CMAKE_CURRENT_LIST_DIR}/printing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offscreen_app.cpp ${CMAKE_CURRENT_LIST_DIR}/svg_chart.cpp)
target_include_directories(vp_ui_qt PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vp_ui_qt PUBLIC vp_ui vp_ui_resources Qt6::Widgets Qt6::Svg Qt6::Network
                      Qt6::PrintSupport)
# Qt6::GuiPrivate (Debian: qt6-base-private-dev): the platform screen's own size in device
# pixels; Qt's public API gives it only rounded to logical pixels at a fractional scale factor.
target_link_libraries(vp_ui_qt PRIVATE Qt6::GuiPrivate)
# The desktop file name the application gives the window system (data/desktop).
target_compile_definitions(vp_ui_qt PRIVATE VIDPROBE_APP_ID="${VIDPROBE_APP_ID}")
# The mirror of the test screen's windows asks the display services for them.
target_link_libraries(vp_ui_qt PUBLIC vp_display)
