#!/usr/bin/env bash
# Installs what Lumora needs on Debian 12, builds it in Release, then either starts it on the
# bundled sample course ("run") or runs every test ("test": ctest, then each fuzzer briefly in a
# second, clang-built tree).
set -euo pipefail

mode=${1:-run}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

mapfile -t packages < <(grep -v '^\s*#' scripts/packages.txt | grep -v '^\s*$')
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${packages[@]}"

build=${LUMORA_BUILD_DIR:-$top/build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"

if [ "$mode" = run ]; then
  cd "$build/course"
  exec "$build/src/app/lumora"
fi

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900

# The fuzzers, briefly: a second build with clang, sanitizers and libFuzzer (fuzz/README.md).
fuzz_build=${LUMORA_FUZZ_BUILD_DIR:-$build-fuzz}
cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMORA_BUILD_FUZZ=ON -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF
cmake --build "$fuzz_build" --target fuzzers --parallel "$(nproc)"
ctest --test-dir "$fuzz_build" --output-on-failure --timeout 900
