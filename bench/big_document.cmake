# The rows of the big-document bench live in bench/big_document/, one file per family of steps,
# with the peers they compare against (ImageMagick for PSD, libpng for the native file, pixman for
# the merge, OpenCV for the Gaussian's preview). The tests' recorded-stroke driver draws the page.
file(GLOB big_document_rows CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/big_document/*.cpp)
target_sources(${target} PRIVATE ${big_document_rows})
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
find_package(PkgConfig REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(MAGICKPP REQUIRED IMPORTED_TARGET Magick++)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(${target} PRIVATE PkgConfig::MAGICKPP PkgConfig::PIXMAN PNG::PNG PkgConfig::LIBDEFLATE)
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
target_include_directories(${target} PRIVATE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(${target} PRIVATE opencv_core opencv_imgproc)
