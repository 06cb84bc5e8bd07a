halvrin_fuzz_target(ImportFlags ${CMAKE_CURRENT_SOURCE_DIR}/ImportFlags.cpp)
