#!/usr/bin/env bash
# Builds the benchmarks on the native 64-bit and the 32-bit x86 preset and runs each of
# them on both; arguments go to every benchmark (--benchmark_filter=..., --benchmark_repetitions=...).
# HALVRIN_BENCH_PRESETS names other presets, or one of the two.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/install-deps.sh
shopt -s nullglob
for Preset in ${HALVRIN_BENCH_PRESETS:-default x86}; do
	cmake --preset "$Preset" >/dev/null
	cmake --build --preset "$Preset"
	for Bench in build/"$Preset"/bench/*; do
		# The programs only: each also leaves its allocation log beside itself.
		[[ -f $Bench && -x $Bench ]] || continue
		echo "== $Preset: $(basename "$Bench")"
		"$Bench" "$@"
	done
done
