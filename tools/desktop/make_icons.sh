#!/bin/sh
# Scales the game's 32 x 32 icon (tools/handheld/icon.png) to the 128 x 128 one the desktop
# install carries, each pixel a 4 x 4 block, so the pixel art stays sharp. Run it after the
# icon changes; its output is committed.    tools/desktop/make_icons.sh
set -e
cd "$(dirname "$0")"
convert ../handheld/icon.png -filter point -resize 128x128 -strip quillbrine-128.png
