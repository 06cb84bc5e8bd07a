#!/usr/bin/env bash
# Builds the benchmarks (default preset) and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
shopt -s nullglob
for Bench in build/default/bench/*; do
	"$Bench" "$@"
done
