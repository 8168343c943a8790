#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DMIRRIN_SANITIZE=ON) in its own build folder and runs it. Any sanitizer report fails the
# test that made it: errors halt the program, and UBSan does not recover.
#
# usage: tools/sanitize_tests.sh [ctest arguments...]
# Environment: MIRRIN_SANITIZE_BUILD_DIR (default build-sanitize).
#
# With clang the same folder also builds the fuzz harnesses (the libraries carry the
# fuzzer's coverage), so that tools/fuzz.sh can reuse it instead of building everything again:
#   MIRRIN_FUZZ_BUILD_DIR=build-sanitize tools/fuzz.sh all 30
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
BUILD_DIR=${MIRRIN_SANITIZE_BUILD_DIR:-build-sanitize}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # -O1 with line tables only: reports name their lines, and the build stays cheap.
  compiler=()
  flags="-O1 -g1"
  if command -v clang++ >/dev/null; then
    compiler=(-DCMAKE_CXX_COMPILER=clang++ -DMIRRIN_BUILD_FUZZ=ON)
    flags="-O1 -gline-tables-only"
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DMIRRIN_SANITIZE=ON -DMIRRIN_BUILD_BENCH=OFF "${compiler[@]}" >/dev/null
fi
# The build runs some of its own programs (the artwork): they run under the same checks.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
cmake --build "$BUILD_DIR" -j "$(nproc)"

# Allocation failures are part of what the tests check (a refused huge image), so an
# allocator that cannot satisfy a request returns null as the library would.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"
