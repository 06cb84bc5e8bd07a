halvrin_fuzz_target(LoadBitmapFromFile ${CMAKE_CURRENT_SOURCE_DIR}/LoadBitmapFromFile.cpp)

# Whole pictures of every format, written by the image libraries into the target's scratch corpus
# when it is built; the committed corpus holds the broken and edge cases.
add_executable(LoadBitmapFromFileSeeds ImageSeeds.cpp ${PROJECT_SOURCE_DIR}/Tests/Support/TestPictures.cpp)
target_include_directories(LoadBitmapFromFileSeeds PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Support)
target_link_libraries(LoadBitmapFromFileSeeds PRIVATE PkgConfig::LibJpeg PkgConfig::LibPng PkgConfig::GifLib PkgConfig::Stb)
halvrin_fuzz_seeds(LoadBitmapFromFile LoadBitmapFromFileSeeds gradient.jpg)
