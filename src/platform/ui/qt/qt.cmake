# The Qt 6 Widgets backend of the user interface, and the single-instance rule. Included from
# src/platform/CMakeLists.txt after ui.cmake. Not part of vp_platform: only what shows real
# windows links it (the program, tools/render-dialogs, its tests). Left out when Qt 6 (Widgets,
# Svg, Network) is not installed.
if(TARGET vp_ui)
  find_package(Qt6 QUIET COMPONENTS Widgets Svg Network)
  if(Qt6_FOUND)
    add_library(vp_ui_qt STATIC
      ${CMAKE_CURRENT_LIST_DIR}/qt_backend.cpp ${CMAKE_CURRENT_LIST_DIR}/dialog_window.cpp
      ${CMAKE_CURRENT_LIST_DIR}/prompts.cpp ${CMAKE_CURRENT_LIST_DIR}/help_viewer.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qt_text.cpp ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qt_app.cpp)
    target_include_directories(vp_ui_qt PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vp_ui_qt PUBLIC vp_ui vp_ui_resources Qt6::Widgets Qt6::Svg Qt6::Network)
  else()
    message(STATUS "Qt 6 not found: the Qt user interface (vp_ui_qt) is left out")
  endif()
endif()
