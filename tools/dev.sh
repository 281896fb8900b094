#!/usr/bin/env bash
# Set up, build and run Wayfold on a Debian machine.
#   bash tools/dev.sh run    build and open the bundled sample file
#   bash tools/dev.sh test   build and run every test
# Missing Debian packages and locales are installed first (sudo when not root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libpugixml-dev libbenchmark-dev locales fonts-dejavu-core python3 tzdata)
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
    ;;
  *)
    echo "usage: bash tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
