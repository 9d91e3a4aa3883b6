# The emulated display adapter's pixel work: fills, copies, stretches and conversions between the
# surfaces' pixel formats, through libswscale and pixman.
# The imported targets are global: the static library hands them on to tests and benchmarks.
foreach(module IN ITEMS SWSCALE:libswscale AVUTIL:libavutil PIXMAN:pixman-1)
  string(REPLACE ":" ";" module ${module})
  list(GET module 0 prefix)
  list(GET module 1 package)
  if(NOT TARGET PkgConfig::${prefix})
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${package})
  endif()
endforeach()

add_library(vp_adapter_pixels STATIC ${CMAKE_CURRENT_LIST_DIR}/pixels.cpp)
target_include_directories(vp_adapter_pixels PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                    ${PROJECT_SOURCE_DIR}/drivers)
target_link_libraries(vp_adapter_pixels PRIVATE PkgConfig::SWSCALE PkgConfig::AVUTIL
                                                PkgConfig::PIXMAN)
