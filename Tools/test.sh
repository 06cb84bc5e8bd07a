#!/usr/bin/env bash
# The test command: installs what is missing, then builds every preset and runs
# every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/install-deps.sh
for Preset in fuzz default x86 asan; do
	echo "=== $Preset"
	cmake --preset "$Preset" >/dev/null
	cmake --build --preset "$Preset"
	ctest --preset "$Preset"
done
