#!/usr/bin/env bash
# Renders both plug-ins' editors with the factory default skin into fulminor/factory/manual/pictures, under a
# private Xvfb and a scratch home folder: editor-stereo and editor-mono at their defaults (silent, the same
# picture for the same build), and editor-<build>-<name> with three factory presets, a test tone playing and
# the analysers on; each a PNG to look at and a one-page PDF for the manual. Run it after the default skin
# changes and commit the pictures: the build typesets the manual from them and needs no display itself.
#
# Usage: fulminor/factory/render-editor-pictures.sh [build folder, default build/release]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
pictures="$root/fulminor/factory/manual/pictures"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "render-editor-pictures: $build is no configured build folder" >&2
  exit 1
fi
cmake --build "$build" -j 3 --target tarsk-editor-picture tarsk_vst_stereo tarsk_vst_mono tarsk_factory_data

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the pipe once it accepts connections.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
  echo "render-editor-pictures: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$pictures"
# A sanitizer build reports the host stand-in's own leaks at exit; they are no fault of the pictures.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# The factory presets shown, as "<picture name>=<preset below the Presets folder>".
presets=("crunch=Drive/Crunch" "crushed-radio=Lo-Fi/Crushed Radio" "ducked-drive=Side Chain/Ducked Drive")
for variant in stereo mono; do
  module="$build/fulminor/VH Fulminor VST.so"
  [[ "$variant" == mono ]] && module="$build/fulminor/VH Fulminor VST(Mono).so"
  data="${module%.so} data"
  "$build/fulminor/tarsk-editor-picture" "$module" "$pictures/editor-$variant"
  for entry in "${presets[@]}"; do
    "$build/fulminor/tarsk-editor-picture" "$module" "$pictures/editor-$variant-${entry%%=*}" \
      --preset "$data/Presets/${entry#*=}.preset" --set "Pre Analysis=1" --set "Post Analysis=1" --play
  done
done
echo "render-editor-pictures: look at $pictures/editor-*.png, then commit them; the next build typesets them"
