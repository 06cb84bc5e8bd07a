halvrin_fuzz_target(DisplayModes ${CMAKE_CURRENT_SOURCE_DIR}/DisplayModes.cpp)
