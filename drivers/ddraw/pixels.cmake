# The emulated display adapter's pixel work: fills, copies, stretches and conversions between the
# surfaces' pixel formats, through libswscale and pixman. pixels.cpp chooses the path; the formats,
# the palette indexes and each library's path are files of their own behind pixels_internal.h.
add_library(vp_adapter_pixels STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixels_pixman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixels_swscale.cpp)
target_include_directories(vp_adapter_pixels PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                    ${PROJECT_SOURCE_DIR}/drivers)
target_link_libraries(vp_adapter_pixels PRIVATE PkgConfig::SWSCALE PkgConfig::AVUTIL
                                                PkgConfig::PIXMAN)
