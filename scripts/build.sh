#!/usr/bin/env bash
# Builds everything in release (libraries, plug-ins, benchmarks) and runs the main job.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiler cache keys relative to the checkout, so that a fresh clone in another folder reuses the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="${TARSK_RELEASE_BUILD_DIR:-$root/build/release}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARSK_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
echo "build: release tree in $build"

# The main job: install both plug-ins with their factory data folders where hosts look for them, then
# render a generated test signal through the stereo plug-in with the project's offline host.
vst_dir="${TARSK_VST_INSTALL_DIR:-$HOME/.vst}"
mkdir -p "$vst_dir"
for name in "VH Fulminor VST" "VH Fulminor VST(Mono)"; do
  cp -f "$build/fulminor/$name.so" "$vst_dir/$name.so"
  rm -rf "$vst_dir/$name data"
  cp -r "$build/fulminor/$name data" "$vst_dir/$name data"
  echo "install: $vst_dir/$name.so and \"$name data\""
done
echo "install: the user manual is $vst_dir/VH Fulminor VST data/manual.pdf"

render_dir="$build/render"
mkdir -p "$render_dir"
echo "render: a 2 s sine at 220 Hz through the stereo plug-in, 2x oversampled, with some drive and a bent curve"
"$build/tools/tarsk-vsthost" "$vst_dir/VH Fulminor VST.so" --info \
  --sine 220:0.8:2 --rate 48000 --block 512 \
  --set "Oversample=0.5" --set "Drive=0.3" \
  --set "X+ Down=0.3" --set "Y+ Down=0.6" --set "X+ Up=0.7" --set "Y+ Up=0.85" \
  --write-input "$render_dir/input.wav" --out "$render_dir/output.wav" --meters \
  --save-chunk "$render_dir/state.chunk"
echo "render: input, output and the plug-in's state are in $render_dir"
