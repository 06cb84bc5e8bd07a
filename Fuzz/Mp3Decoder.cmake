halvrin_fuzz_target(Mp3Decoder ${CMAKE_CURRENT_SOURCE_DIR}/Mp3Decoder.cpp)
