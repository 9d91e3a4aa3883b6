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
vp_platform_part(vp_ui_resources
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_resources.cpp
          ${CMAKE_CURRENT_LIST_DIR}/help_file.cpp
          ${CMAKE_CURRENT_BINARY_DIR}/ui_dialog_templates.cpp ${CMAKE_CURRENT_BINARY_DIR}/ui_icons.cpp
          ${CMAKE_CURRENT_BINARY_DIR}/ui_bitmaps.cpp
  LIBS vp_strings vp_core)
