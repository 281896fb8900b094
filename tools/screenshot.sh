#!/usr/bin/env bash
# Takes a picture of the program's main window as a user sees it: the real
# program under a virtual X display, with its own empty profile whose home
# position is LAT,LON, sorted by distance. With FILTER it is typed into the
# filter bar (Ctrl+F) before the picture is taken. SHOT_PROFILE, when set,
# is added to the profile (columns, saved filter sets); SHOT_KEYS, when set,
# are pressed (xdotool key names, separated by blanks) after the filter.
#   bash tools/screenshot.sh FILE OUT.png [LAT,LON] [FILTER]
# Needs xvfb, xdotool and imagemagick (apt-get install xvfb xdotool imagemagick).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bash tools/screenshot.sh FILE OUT.png [LAT,LON] [FILTER]" >&2; exit 2; }
file=$(realpath "$1")
out=$(realpath -m "$2")
home=${3:-52.0,5.0}
filter=${4:-}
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
printf '[RefPoints]\n.=Home\n\n[RefPoints/Home]\nLat=%s\nLon=%s\n\n[Settings]\nSortDir=3\n' \
  "${home%,*}" "${home#*,}" >"$scratch/config/Quilmar/Wayfold.conf"
printf '%s\n' "${SHOT_PROFILE:-}" >>"$scratch/config/Quilmar/Wayfold.conf"
printf '%s' "$filter" >"$scratch/filter.txt"
printf '%s' "${SHOT_KEYS:-}" >"$scratch/keys.txt"

# The window opens at its default size, 1000 by 700, in the middle of the
# 1280 by 800 screen; the picture is the window alone.
cat >"$scratch/session.sh" <<SESSION
"$program" "$file" & pid=\$!
sleep 2
if [ -s "$scratch/filter.txt" ]; then
  xdotool key ctrl+f
  sleep 0.3
  xdotool type --delay 60 "\$(cat "$scratch/filter.txt")"
  sleep 0.6
fi
for key in \$(cat "$scratch/keys.txt"); do
  xdotool key "\$key"
  sleep 0.3
done
sleep 0.5
import -window root -crop 1000x700+140+50 "$scratch/shot.png"
kill \$pid
SESSION
HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/run \
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$scratch/session.sh"
convert "$scratch/shot.png" -strip "PNG8:$out"
echo "$out"
