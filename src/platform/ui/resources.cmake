# The user interface's resources: dialog templates, icons and bitmaps (compiled in) and the
# reader of the help files. Included from src/platform/CMakeLists.txt, before vp_platform is
# put together, so vp_platform links vp_ui_resources.
file(GLOB VP_DIALOG_TEMPLATES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/dialogs/*.dlg)
file(GLOB VP_ICONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/icons/*.svg)
file(GLOB VP_BITMAPS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/bitmaps/*.svg)
list(SORT VP_DIALOG_TEMPLATES)
list(SORT VP_ICONS)
list(SORT VP_BITMAPS)
vidprobe_embed(${CMAKE_CURRENT_BINARY_DIR}/ui_dialog_templates.cpp EmbeddedDialogTemplates
               ${VP_DIALOG_TEMPLATES})
vidprobe_embed(${CMAKE_CURRENT_BINARY_DIR}/ui_icons.cpp EmbeddedIcons ${VP_ICONS})
vidprobe_embed(${CMAKE_CURRENT_BINARY_DIR}/ui_bitmaps.cpp EmbeddedBitmaps ${VP_BITMAPS})
# The logo that the small test windows paint pixel by pixel, as a monochrome bitmap of the size
# the program expects, drawn from its SVG by tools/svg-to-pbm while building.
set(VP_MONO_LOGO ${CMAKE_CURRENT_BINARY_DIR}/mono_bitmaps/TAVOMONO.pbm)
add_custom_command(
  OUTPUT ${VP_MONO_LOGO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/mono_bitmaps
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:svg-to-pbm>
          ${PROJECT_SOURCE_DIR}/res/bitmaps/TAVOMONO.svg 309 99 ${VP_MONO_LOGO}
  DEPENDS svg-to-pbm ${PROJECT_SOURCE_DIR}/res/bitmaps/TAVOMONO.svg
  COMMENT "Drawing the monochrome logo"
  VERBATIM)
vidprobe_embed(${CMAKE_CURRENT_BINARY_DIR}/ui_mono_bitmaps.cpp EmbeddedMonoBitmaps ${VP_MONO_LOGO})
vp_platform_part(vp_ui_resources
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_resources.cpp
          ${CMAKE_CURRENT_LIST_DIR}/help_file.cpp
          ${CMAKE_CURRENT_BINARY_DIR}/ui_dialog_templates.cpp ${CMAKE_CURRENT_BINARY_DIR}/ui_icons.cpp
          ${CMAKE_CURRENT_BINARY_DIR}/ui_bitmaps.cpp ${CMAKE_CURRENT_BINARY_DIR}/ui_mono_bitmaps.cpp
  LIBS vp_strings vp_core)
