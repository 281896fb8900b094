#!/usr/bin/env bash
# Set up, build and run Wayfold on a Debian machine.
#   bash tools/dev.sh run    build and open the bundled sample file
#   bash tools/dev.sh test   build and run every test: the normal build, the
#                            whole suite again under AddressSanitizer and
#                            UndefinedBehaviorSanitizer (build-asan/), and a
#                            short bounded run of every fuzz target (build-fuzz/)
#   bash tools/dev.sh fuzz [SECONDS]   a longer run of every fuzz target
#                            (default 300 s each, on all cores)
# Missing Debian packages and locales are installed first (sudo when not root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libqt6sql6-sqlite libsqlite3-dev libpugixml-dev libquazip1-qt6-dev locales fonts-dejavu-core fonts-noto-color-emoji python3 tzdata
          clang libclang-rt-14-dev clang-format desktop-file-utils appstream dpkg-dev file
          gpsbabel poppler-utils)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The tests check number texts under a German locale and dates under a U.S. one.
need_locales=()
for l in de_DE en_US; do
  locale -a 2>/dev/null | grep -qi "^$l\.utf-\?8$" || need_locales+=("$l.UTF-8 UTF-8")
done
if [ ${#need_locales[@]} -gt 0 ]; then
  for l in "${need_locales[@]}"; do
    grep -q "^$l" /etc/locale.gen 2>/dev/null || echo "$l" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The fuzz targets: clang with libFuzzer, the core only.
build_fuzz() {
  build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DWAYFOLD_FUZZ=ON -DWAYFOLD_GUI=OFF \
    -DWAYFOLD_BENCH=OFF -DWAYFOLD_TESTS=OFF
}

# Runs every fuzz target for $1 seconds, $2 at a time, each with $3 workers.
# The seeds in fuzz/corpus/ stay as they are; what a run learns is kept in
# build-fuzz/corpus/, and an input that fails is saved in build-fuzz/crashes/.
run_fuzzers() {
  local seconds=$1 parallel=$2 workers=$3 failed=0 running=0 names=()
  mkdir -p build-fuzz/crashes
  for exe in build-fuzz/fuzz/fuzz_*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    local name=${exe##*/fuzz_}
    local args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
                -artifact_prefix="$PWD/build-fuzz/crashes/$name-")
    [ -f "fuzz/$name.dict" ] && args+=(-dict="$PWD/fuzz/$name.dict")
    [ "$workers" -gt 1 ] && args+=(-fork="$workers" -ignore_crashes=0)
    mkdir -p "build-fuzz/corpus/$name"
    rm -f "build-fuzz/fuzz-$name.rc"
    (cd build-fuzz && { "../$exe" "${args[@]}" "corpus/$name" "../fuzz/corpus/$name" \
       >"fuzz-$name.log" 2>&1; echo $? >"fuzz-$name.rc"; }) &
    names+=("$name")
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait
  for name in "${names[@]}"; do
    if [ "$(cat "build-fuzz/fuzz-$name.rc" 2>/dev/null)" = 0 ]; then
      echo "fuzz_$name: $(grep -E '^#[0-9]+' "build-fuzz/fuzz-$name.log" | tail -1)"
    else
      echo "fuzz_$name FAILED, see build-fuzz/fuzz-$name.log:" >&2
      grep -E 'ERROR|property failed|SUMMARY' "build-fuzz/fuzz-$name.log" | head -5 >&2
      failed=1
    fi
  done
  return $failed
}

case "${1:-}" in
  run)
    build build
    if [ -x build/app/wayfold ]; then
      exec build/app/wayfold examples/sample.gpx
    fi
    exec build/cli/wayfold-cli list examples/sample.gpx
    ;;
  test)
    build build
    (cd build && ctest --output-on-failure -j "$jobs")
    build build-asan -DWAYFOLD_SANITIZE=ON -DWAYFOLD_BENCH=OFF
    # On a starved two-core machine one sanitized test process once reported,
    # at its exit, a 152-byte object allocated inside Qt Core with no frame of
    # ours, after every test function had passed; it did not come back in 66
    # runs. A failing test gets one more run here; its first output stays in
    # the log above the second.
    (cd build-asan && ctest --output-on-failure -j "$jobs" --repeat until-pass:2)
    build_fuzz
    run_fuzzers "${WAYFOLD_FUZZ_SECONDS:-20}" "$jobs" 1
    ;;
  fuzz)
    build_fuzz
    run_fuzzers "${2:-300}" 1 "$jobs"
    ;;
  *)
    echo "usage: bash tools/dev.sh run|test|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
