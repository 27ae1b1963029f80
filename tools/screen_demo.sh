#!/usr/bin/env bash
# Runs screen_demo under a virtual X display in each display mode and takes a
# screenshot of the whole screen in each: <out>/screen-<mode>.png.
#   tools/screen_demo.sh [build dir] [out dir]
set -euo pipefail
build="${1:-build/debug}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
for mode in window zoom full full640 full640zoom keys; do
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "
        '$build/tools/screen_demo' $mode 3 &
        pid=\$!
        sleep 2
        import -window root '$out/screen-$mode.png'
        wait \$pid
    "
    echo "$out/screen-$mode.png"
done
