halvrin_fuzz_target(LoadPackage ${CMAKE_CURRENT_SOURCE_DIR}/LoadPackage.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PackageFuzzObject.cpp)

# Whole package files, written by the engine's own save into the target's scratch
# corpus when it is built; the committed corpus holds the broken and edge cases.
add_executable(LoadPackageSeeds PackageSeeds.cpp PackageFuzzObject.cpp)
target_link_libraries(LoadPackageSeeds PRIVATE Engine)
set(PackageSeedStamp ${CMAKE_CURRENT_BINARY_DIR}/corpus-LoadPackage/level.pkg)
add_custom_command(OUTPUT ${PackageSeedStamp}
	COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
		$<TARGET_FILE:LoadPackageSeeds> ${CMAKE_CURRENT_BINARY_DIR}/corpus-LoadPackage
	DEPENDS LoadPackageSeeds)
add_custom_target(LoadPackageSeedFiles ALL DEPENDS ${PackageSeedStamp})
