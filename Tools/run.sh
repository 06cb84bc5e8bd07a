#!/usr/bin/env bash
# The main job: installs what is missing, builds the module and its host, and runs
# the host, which loads the module as the engine does. Arguments go to the host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target halvrin-host
exec build/default/bin/halvrin-host "$@"
