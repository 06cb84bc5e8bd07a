halvrin_fuzz_target(ConFileRegistry ${CMAKE_CURRENT_SOURCE_DIR}/ConFileRegistry.cpp)
