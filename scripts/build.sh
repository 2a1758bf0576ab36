#!/usr/bin/env bash
# Builds everything in release (libraries, plug-ins, benchmarks) and runs the main job.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARSK_RELEASE_BUILD_DIR:-$root/build/release}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARSK_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
echo "build: release tree in $build"
