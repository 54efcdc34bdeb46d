#!/bin/sh
# quillbrine.sh: starts the game from its own folder (it reads its sounds from ./data/) on
# the Linux framebuffer console, unless the firmware has chosen SDL's drivers already.
# Sound: SDL takes ALSA where it can open a device and OSS (/dev/dsp) otherwise.
cd "$(dirname "$0")" || exit 1
: "${SDL_VIDEODRIVER:=fbcon}"
: "${SDL_FBDEV:=/dev/fb0}"
# No mouse on a handheld: without this SDL's console driver goes looking for one.
: "${SDL_NOMOUSE:=1}"
export SDL_VIDEODRIVER SDL_FBDEV SDL_NOMOUSE
# ALSA reads its configuration from /usr/share/alsa; a firmware without it gets the game's
# own, which plays through the first sound card.
if [ -z "${ALSA_CONFIG_PATH:-}" ] && [ ! -f /usr/share/alsa/alsa.conf ]; then
  ALSA_CONFIG_PATH=$(pwd)/alsa.conf
  export ALSA_CONFIG_PATH
fi
exec ./quillbrine "$@"
