#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the VST3, installs it into ~/.vst3 and renders the demo
# through the installed plug-in with the headless host: the demo signal dry and through each
# engine (one engine at every quality), a WAV and a spectrogram picture per render, an overview
# picture and a table of figures, all in build/demo/.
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

out="$here/build/demo"
rm -rf "$out"
start=$SECONDS
"$here/build/tools/fenwarp-host" --plugin "$dest/Fenwarp.vst3" --demo-suite "$out"
echo "Demo rendered in $((SECONDS - start)) s"
