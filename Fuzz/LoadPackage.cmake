halvrin_fuzz_target(LoadPackage ${CMAKE_CURRENT_SOURCE_DIR}/LoadPackage.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PackageFuzzObject.cpp)

# Whole package files, written by the engine's own save into the target's scratch
# corpus when it is built; the committed corpus holds the broken and edge cases.
add_executable(LoadPackageSeeds PackageSeeds.cpp PackageFuzzObject.cpp)
target_link_libraries(LoadPackageSeeds PRIVATE Engine)
halvrin_fuzz_seeds(LoadPackage LoadPackageSeeds level.pkg)
