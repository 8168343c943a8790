#!/usr/bin/env bash
# Prints a checksum of every Aligned file and path that a fixed set of alignments makes,
# so that a change meant to keep outputs unchanged can be checked byte for byte:
#   tools/output_digest.sh > before.txt; (change, rebuild); tools/output_digest.sh | diff before.txt -
# usage: tools/output_digest.sh [MIRRIN] [MATERIAL_DIR]
# MATERIAL_DIR, when given, is a folder made by bench/quality/make_material.py; its pairs
# are aligned too.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mirrin=${1:-"$here/build/apps/mirrin"}
material=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/mirrin-digest.XXXXXX")
trap 'rm -rf "$work"' EXIT

configs=(
    "default="
    "p1=--preset 1" "p3=--preset 3" "p5=--preset 5"
    "orvo=--aligner orvo"
    "itwp=--aligner itwp"
    "raw=--keep-lead-in --no-pad --mono-files"
    "ranged=--guide-range 0.3: --dub-range 0.2: --guide-at 10 --dub-at 3"
    "autowp=--aligner orvo --auto-waypoints"
)

pairs=()
for d in "$here"/examples/pair*/; do pairs+=("$d"); done
if [ -n "$material" ]; then
    for g in "$material"/*guide*.wav; do pairs+=("$g"); done
fi

for p in "${pairs[@]}"; do
    if [ -d "$p" ]; then
        guide="$p/guide.wav"; dub="$p/dub.wav"; name=$(basename "$p")
    else
        guide="$p"; dub="${p/guide/dub}"; name=$(basename "$p" .wav)
    fi
    for c in "${configs[@]}"; do
        label=${c%%=*}; args=${c#*=}
        out="$work/$name.$label"
        # shellcheck disable=SC2086
        if "$mirrin" align "$guide" "$dub" --out "$out" --path-out "$out.path" --quiet $args \
            >/dev/null 2>"$out.err"; then
            (cd "$out" && sha256sum -- * | sed "s|^|$name $label |")
            sha256sum "$out.path" | awk -v n="$name" -v l="$label" '{print n, l, $1, "path"}'
        else
            echo "$name $label failed: $(tail -n 1 "$out.err")"
        fi
    done
done
