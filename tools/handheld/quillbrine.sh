#!/bin/sh
# quillbrine.sh: starts the game from its own folder (it reads its sounds from ./data/) on
# the Linux framebuffer console, unless the firmware has chosen SDL's drivers already.
cd "$(dirname "$0")" || exit 1
: "${SDL_VIDEODRIVER:=fbcon}"
: "${SDL_FBDEV:=/dev/fb0}"
: "${SDL_AUDIODRIVER:=dsp}"
# No mouse on a handheld: without this SDL's console driver goes looking for one.
: "${SDL_NOMOUSE:=1}"
export SDL_VIDEODRIVER SDL_FBDEV SDL_AUDIODRIVER SDL_NOMOUSE
exec ./quillbrine "$@"
