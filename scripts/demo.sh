#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the VST3, installs it into ~/.vst3 and renders a demo
# signal through the installed plug-in with the headless host.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/ensure-deps.sh"
"$here/scripts/build.sh" "$here/build"

bundle="$here/build/plugin/Fenwarp_artefacts/Release/VST3/Fenwarp.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Fenwarp.vst3"
cp -r "$bundle" "$dest/"
echo "Installed: $dest/Fenwarp.vst3"

out="$here/build/demo/fenwarp-demo.wav"
mkdir -p "$(dirname "$out")"
"$here/build/tools/fenwarp-host" --plugin "$dest/Fenwarp.vst3" --info --render --demo --out "$out"
echo "Demo output: $out"
