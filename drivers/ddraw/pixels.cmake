# The emulated display adapter's pixel work: fills, copies, stretches and conversions between the
# surfaces' pixel formats, through libswscale and pixman.
add_library(vp_adapter_pixels STATIC ${CMAKE_CURRENT_LIST_DIR}/pixels.cpp)
target_include_directories(vp_adapter_pixels PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                    ${PROJECT_SOURCE_DIR}/drivers)
target_link_libraries(vp_adapter_pixels PRIVATE PkgConfig::SWSCALE PkgConfig::AVUTIL
                                                PkgConfig::PIXMAN)
