#!/usr/bin/env bash
# Builds the player and plays a game in a window.
#   ./run.sh                 makes the demo game in the build folder and plays it
#   ./run.sh PATH [ARGS...]  plays the game folder at PATH; ARGS go to the player
#                            (for example: ./run.sh PATH TestPlay HideTitle Window)
# Missing Debian packages are installed first (tools/install-deps.sh). The
# player is started through a link named KIVO_RT placed in the game folder,
# so the folder is the player's game folder and KIVO_RT.ini its settings.
# KIVO_JOBS limits the parallel build jobs (default: every processor).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# A game folder given is taken relative to where the command was typed.
game=""
if [[ $# -gt 0 ]]; then
    if [[ ! -d "$1" ]]; then
        echo "run.sh: $1 is not a folder" >&2
        exit 1
    fi
    game="$(cd "$1" && pwd)"
    shift
fi
cd "$here"

./tools/install-deps.sh

build="$here/build/release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${KIVO_JOBS:-$(nproc)}" --target kivo_player make_demo_game

if [[ -z "$game" ]]; then
    game="$build/demo"
    "$build/tools/make_demo_game" "$game"
fi

link="$game/KIVO_RT"
if [[ -e "$link" && ! -L "$link" ]]; then
    echo "run.sh: $link exists and is not a link; not replacing it" >&2
    exit 1
fi
ln -sfn "$build/kivo_player" "$link"

# Without arguments: a normal start (logo, title) in a window.
if [[ $# -eq 0 ]]; then
    set -- NormalPlay ShowTitle Window
fi
exec "$link" "$@"
