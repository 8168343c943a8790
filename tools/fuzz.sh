#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ and runs them, one at a time.
#
#   tools/fuzz.sh NAME SECONDS   build and run one harness for SECONDS (NAME: fuzz_wavefile or
#                                wavefile); prints its executions
#   tools/fuzz.sh all SECONDS    run every harness this tree builds in turn, then print the
#                                executions per harness
#   tools/fuzz.sh --list         the harnesses this tree builds
#
# The harnesses are built with clang, -fsanitize=fuzzer,address,undefined, in their own build
# folder ($MIRRIN_FUZZ_BUILD_DIR, default build-fuzz). In that folder:
#   fuzz-seeds/NAME      the seeds our writers make (remade on every run), plus fuzz/corpus/NAME
#                        when the tree has one; fuzz/NAME.dict and fuzz/NAME.options (more
#                        libFuzzer flags) are used when they exist
#   fuzz-corpus/NAME     the corpus the fuzzer grows; kept between runs
#   fuzz-artifacts/NAME  inputs that crashed, leaked, hung or ran out of memory
#   fuzz-logs/NAME.log   the last run's output
#   fuzz-runs.txt        one line per run (date, harness, seconds, executions, result); the
#                        "total" column sums it
# Exit status: 0 when no run found anything, 1 when a run found a fault (the input is in
# fuzz-artifacts), 2 for a usage or build error.
set -uo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
}

case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --list|all) ;;
  "") usage >&2; exit 2 ;;
esac
if [ "$1" != "--list" ]; then
  if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -lt 1 ]; then
    echo "fuzz.sh: expected a harness (or 'all') and a number of seconds" >&2
    usage >&2
    exit 2
  fi
fi

BUILD_DIR=${MIRRIN_FUZZ_BUILD_DIR:-build-fuzz}
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing (Debian packages clang and libclang-rt-14-dev)" >&2
  exit 2
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  configure_log=$(mktemp "${TMPDIR:-/tmp}/mirrin-fuzz-configure.XXXXXX")
  if ! cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DMIRRIN_BUILD_FUZZ=ON \
      -DMIRRIN_BUILD_TESTS=OFF -DMIRRIN_BUILD_BENCH=OFF >"$configure_log" 2>&1; then
    cat "$configure_log" >&2
    rm -f "$configure_log"
    echo "fuzz.sh: cannot configure $BUILD_DIR" >&2
    exit 2
  fi
  rm -f "$configure_log"
fi
if ! grep -q '^MIRRIN_BUILD_FUZZ:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  echo "fuzz.sh: $BUILD_DIR is not configured with -DMIRRIN_BUILD_FUZZ=ON" >&2
  exit 2
fi
# Configuring again picks up harnesses that arrived since.
cmake "$BUILD_DIR" >/dev/null || exit 2
mapfile -t harnesses < <(grep -v '^$' "$BUILD_DIR/fuzz_harnesses.txt")

if [ "$1" = "--list" ]; then
  printf '%s\n' "${harnesses[@]}"
  exit 0
fi

SECONDS_EACH=$2
if [ "$1" = "all" ]; then
  selected=("${harnesses[@]}")
else
  name=$1
  [[ "$name" == fuzz_* ]] || name="fuzz_$name"
  if ! printf '%s\n' "${harnesses[@]}" | grep -qx "$name"; then
    echo "fuzz.sh: no harness '$1'; this tree builds: ${harnesses[*]}" >&2
    exit 2
  fi
  selected=("$name")
fi

echo "fuzz.sh: building ${selected[*]}" >&2
if ! cmake --build "$BUILD_DIR" -j2 --target make_fuzz_seeds "${selected[@]}" >"$BUILD_DIR/fuzz-build.log" 2>&1; then
  tail -40 "$BUILD_DIR/fuzz-build.log" >&2
  echo "fuzz.sh: build failed (all of it in $BUILD_DIR/fuzz-build.log)" >&2
  exit 2
fi
rm -rf "$BUILD_DIR/fuzz-seeds"
if ! "$BUILD_DIR/fuzz/make_fuzz_seeds" "$BUILD_DIR/fuzz-seeds"; then
  echo "fuzz.sh: cannot make the seeds" >&2
  exit 2
fi

# Any sanitizer report ends the run, and the fuzzer keeps the input that caused it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}

found=0
summary=()
for name in "${selected[@]}"; do
  corpus="$BUILD_DIR/fuzz-corpus/$name"
  artifacts="$BUILD_DIR/fuzz-artifacts/$name"
  log="$BUILD_DIR/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")" "$BUILD_DIR/fuzz-seeds/$name"
  dirs=("$corpus" "$BUILD_DIR/fuzz-seeds/$name")
  [ -d "fuzz/corpus/$name" ] && dirs+=("fuzz/corpus/$name")
  options=(-max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=512
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  # fuzz/NAME.options: more libFuzzer flags for one harness, one a line ('#' starts a comment).
  if [ -f "fuzz/$name.options" ]; then
    while read -r flag; do
      [ -n "$flag" ] && options+=("$flag")
    done < <(sed 's/#.*//' "fuzz/$name.options")
  fi
  echo "fuzz.sh: $name for $SECONDS_EACH s" >&2
  "$BUILD_DIR/fuzz/$name" "${options[@]}" "${dirs[@]}" >"$log" 2>&1
  rc=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ -z "$execs" ]; then
    execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  fi
  execs=${execs:-0}
  if [ $rc -eq 0 ]; then
    result=ok
  else
    result="FOUND($(grep -oE "Test unit written to [^ ]+" "$log" | tail -1 | sed 's/Test unit written to //'))"
    found=1
    grep -E "ERROR:|runtime error:|SUMMARY:|Assertion|==[0-9]+==" "$log" | head -8 >&2
  fi
  echo "$(date -u +%FT%TZ) $name $SECONDS_EACH $execs $result" >>"$BUILD_DIR/fuzz-runs.txt"
  total=$(awk -v n="$name" '$2 == n { s += $4 } END { print s + 0 }' "$BUILD_DIR/fuzz-runs.txt")
  summary+=("$(printf '%-20s %12s %10s %14s  %s' "$name" "$execs" \
    "$((execs / SECONDS_EACH))" "$total" "$result")")
done

printf '%-20s %12s %10s %14s  %s\n' harness executions "per s" "total (all runs)" result
printf '%s\n' "${summary[@]}"
exit $found
