#!/usr/bin/env bash
# Installs what the project needs, builds permitctl and the stand-in service
# permitd, and walks through the main job against it (scripts/tour.py).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target permitctl permitd
exec python3 scripts/tour.py build
