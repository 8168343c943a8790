#!/usr/bin/env bash
# Checks that the libraries under src/ are layered one way, lowest first:
#   foundation platform audiofile datafiles analysis align timemod process paramblock ui host
# Two views of the same rule, because either alone can miss a backward link:
#   - CMake's link graph (cmake --graphviz) must have no cycle, and no mirrin_ library may
#     link one of a higher layer;
#   - no source in src/<layer> may include a header of a higher layer.
# usage: tools/check_layers.sh [BUILD_DIR]   (BUILD_DIR must be configured; default build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
layers=(foundation platform audiofile datafiles analysis align timemod process paramblock ui host)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

work=$(mktemp -d "${TMPDIR:-/tmp}/mirrin-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --graphviz="$work/deps.dot" "$build" >/dev/null

# Edges as "from to", named by target; the legend has no comment after its edges.
sed -n 's|^ *"node[0-9]*" -> "node[0-9]*".*// \(.*\) -> \(.*\)$|\1 \2|p' "$work/deps.dot" \
    | sort -u >"$work/edges"

failed=0
if ! tsort "$work/edges" >/dev/null 2>"$work/tsort.err"; then
    echo "check_layers: the link graph has a cycle:" >&2
    grep -v 'input contains a loop' "$work/tsort.err" | sed 's/^tsort: /  /' >&2
    failed=1
fi

while read -r from to; do
    [[ $from == mirrin_* && $to == mirrin_* ]] || continue
    a=${from#mirrin_}
    b=${to#mirrin_}
    [[ -n ${rank[$a]:-} && -n ${rank[$b]:-} ]] || continue
    if ((rank[$b] > rank[$a])); then
        echo "check_layers: $from links $to, a higher layer" >&2
        failed=1
    fi
done <"$work/edges"

for layer in "${layers[@]}"; do
    dir="$here/src/$layer"
    [ -d "$dir" ] || continue
    while IFS=: read -r file line text; do
        target=$(sed -n 's|^ *# *include *"\([a-z]*\)/.*|\1|p' <<<"$text")
        [[ -n $target && -n ${rank[$target]:-} ]] || continue
        if ((rank[$target] > rank[$layer])); then
            echo "check_layers: ${file#"$here"/}:$line includes from $target, a higher layer" >&2
            failed=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '^ *# *include *"' "$dir" || true)
done

if ((failed)); then
    exit 1
fi
echo "check_layers: ${#layers[@]} layers, $(grep -c '^mirrin_' "$work/edges") links, one way"
