#!/usr/bin/env bash
# Sets up, builds both plug-ins in Release and installs them into ~/.vst3 and ~/.lv2.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_BUILD_TESTS=OFF -DTESSARY_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target Tessary_VST3 Tessary_LV2 -j"$(nproc)"

artefacts="$build_dir/Tessary_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Tessary.vst3" "$HOME/.lv2/Tessary.lv2"
cp -R "$artefacts/VST3/Tessary.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Tessary.lv2" "$HOME/.lv2/"
echo "Installed Tessary.vst3 into $HOME/.vst3 and Tessary.lv2 into $HOME/.lv2"
