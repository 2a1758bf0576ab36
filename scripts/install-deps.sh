#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: packages that are already installed are left alone. Run as root.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # the second compiler: the clang build check and the fuzz programs (libFuzzer and the sanitizers)
  clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # core and math
  libboost-dev libtinyxml2-dev libsimpleini-dev
  # addresses handed to the desktop are parsed with GLib's URI parser
  libglib2.0-dev
  # number texts are tested under a comma-decimal locale
  locales-all
  # formula grammar: the generator (Java) and its C runtime
  antlr3 default-jre-headless libantlr3c-dev
  # skins, scripting and graphics
  libxerces-c-dev angelscript-dev libangelscript-addon2.35.1 libcairo2-dev libpng-dev zlib1g-dev
  libx11-dev libxtst-dev libxcursor-dev libxfixes-dev libfontconfig-dev libfreetype-dev libgl-dev libglu1-mesa-dev
  libgl1-mesa-dri libgdk-pixbuf-2.0-dev libjpeg62-turbo-dev libtiff-dev fonts-dejavu-core
  # a display for the user-interface tests, and a small window manager for the end-to-end editor tests
  xvfb xauth x11-utils openbox
  # the offline host reads and writes sound files
  libsndfile1-dev
  # the user manual is typeset into a PDF (ms macros, tbl, pic, gropdf)
  groff
  # third-party VST 2.4 plug-ins that the hosting tests load (dragonfly installs into /usr/lib/lxvst)
  dpf-plugins-vst lsp-plugins-vst dragonfly-reverb-vst
  # DPF's source, from which the tests build a VST3 module of another maker's framework
  dpf-source
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${missing[*]}); run this script as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
