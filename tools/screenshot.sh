#!/usr/bin/env bash
# Takes a picture of the program's main window as a user sees it: the real
# program under a virtual X display, with its own empty profile whose home
# position is LAT,LON, sorted by distance with one click on that header.
#   bash tools/screenshot.sh FILE OUT.png [LAT,LON]
# Needs xvfb, xdotool and imagemagick (apt-get install xvfb xdotool imagemagick).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bash tools/screenshot.sh FILE OUT.png [LAT,LON]" >&2; exit 2; }
file=$(realpath "$1")
out=$(realpath -m "$2")
home=${3:-52.0,5.0}
cd "$(dirname "$0")/.."
program=$PWD/build/app/wayfold
[ -x "$program" ] || { echo "build first: bash tools/dev.sh test" >&2; exit 1; }
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config/Quilmar" "$scratch/run"
chmod 700 "$scratch/run"
printf '[RefPoints]\n.=Home\n\n[RefPoints/Home]\nLat=%s\nLon=%s\n' "${home%,*}" "${home#*,}" \
  >"$scratch/config/Quilmar/Wayfold.conf"

cat >"$scratch/session.sh" <<SESSION
"$program" "$file" & pid=\$!
sleep 2
# The Distance header of a fresh window sits at x 280 on the header row.
xdotool mousemove 280 28 click 1
sleep 0.5
import -window root -crop 640x480+0+0 "$scratch/shot.png"
kill \$pid
SESSION
HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/run \
  xvfb-run -a -s "-screen 0 900x600x24" bash "$scratch/session.sh"
convert "$scratch/shot.png" -strip "PNG8:$out"
echo "$out"
