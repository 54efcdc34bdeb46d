#!/usr/bin/env bash
# Builds the handheld release: a statically linked ARM game carrying its own SDL 1.2,
# SDL_mixer 1.2, alsa-lib and zlib (built from Debian's source packages), then the zip to copy
# onto a device's card. Usage: scripts/build-handheld.sh [armv5|armv7|arm64] [--check]
# (default armv5). --check then runs the target's tests under qemu (armv5 on an ARM926 CPU),
# compares its frames with the desktop runner's (build/, made first if missing), smoke-runs the
# zip's game under qemu and, for armv5, runs tools/handheld/system-test.sh (the zip on Debian's
# ARM kernel in qemu-system-arm).
# Work goes to build-handheld/TARGET/ (sources shared in build-handheld/src/) and the zip
# to dist/quillbrine-VERSION-TARGET.zip. Run again, it reuses every step already done.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
target=armv5
check=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    *) target=$arg ;;
  esac
done
jobs=${JOBS:-2}

case "$target" in
  armv5) triplet=arm-linux-gnueabi;   qemu=qemu-arm
         cpuflags="-march=armv5te -mtune=arm926ej-s -marm -mfloat-abi=soft" ;;
  armv7) triplet=arm-linux-gnueabihf; qemu=qemu-arm
         cpuflags="-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard" ;;
  arm64) triplet=aarch64-linux-gnu;   qemu=qemu-aarch64
         cpuflags="-march=armv8-a" ;;
  *) echo "build-handheld: unknown target '$target' (armv5, armv7 or arm64)" >&2; exit 2 ;;
esac

top=$root/build-handheld
work=$top/$target        # the game's CMake build: quillbrine, quillbrine-headless, data/, tests
libs=$work/libs          # the libraries' build trees and logs
prefix=$work/sysroot     # the target's own static libraries and headers
src=$top/src             # unpacked Debian sources, shared by the targets
mkdir -p "$work" "$libs" "$src" "$root/dist"

step_name=""
step() { step_name=$1; echo "== build-handheld $target: $1"; }
trap 'status=$?; [ $status -ne 0 ] && echo "build-handheld $target: FAILED at step: $step_name" \
  "(see the output above and the logs in ${libs#"$root"/}/)" >&2' EXIT
# A step whose stamp exists was finished by an earlier run.
done_before() { [ -f "$libs/$1.done" ] || [ -f "$top/$1.done" ]; }

# --- tools on this machine -----------------------------------------------------------------
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "missing packages: ${missing[*]} (no root or sudo)" >&2; return 1; }
    sudo=(sudo)
  fi
  echo "   installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
    "${missing[@]}" >/dev/null
}

step "packages (cross compiler, qemu, Debian source tools)"
./scripts/install-deps.sh --board --tests
need_packages "g++-$triplet" "libc6-dev-$(dpkg-architecture -t"$triplet" -qDEB_HOST_ARCH 2>/dev/null || echo armel)-cross" \
  qemu-user dpkg-dev autoconf automake libtool patch zip unzip file python3 xz-utils

# --- Debian source packages, through an apt configuration of our own -----------------------
# The deb-src lines are made from the machine's own sources for the suite it runs, so the
# sources match the system; the machine's apt set-up is only read, never changed.
apt_dir=$top/apt
apt_opts=(-o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
          -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
source_packages=(libsdl1.2 sdl-mixer1.2 zlib alsa-lib)

write_source_list() {
  python3 - "$1" <<'PY'
import glob, os, re, sys
codename = ""
for line in open("/etc/os-release"):
    if line.startswith("VERSION_CODENAME="):
        codename = line.split("=", 1)[1].strip().strip('"')
if not codename:
    sys.exit("cannot tell the system's Debian suite from /etc/os-release")
entries = []  # (uri, suite, components, signed_by)
def ours(suite):
    return suite == codename or suite.startswith(codename + "-")
def one_line(path):
    for raw in open(path):
        line = raw.split("#", 1)[0].strip()
        m = re.match(r"deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)", line)
        if not m:
            continue
        opts, uri, suite, comps = m.group(1) or "", m.group(2), m.group(3), m.group(4).split()
        sb = re.search(r"signed-by=(\S+?)(\s|\])", opts)
        if ours(suite):
            entries.append((uri, suite, comps, sb.group(1) if sb else ""))
def deb822(path):
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key:
                fields[key] += " " + line.strip()
                continue
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        for uri in fields.get("uris", "").split():
            for suite in fields.get("suites", "").split():
                if ours(suite):
                    entries.append((uri, suite, fields.get("components", "").split(),
                                    fields.get("signed-by", "")))
if os.path.exists("/etc/apt/sources.list"):
    one_line("/etc/apt/sources.list")
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    one_line(path)
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    deb822(path)
if not entries:
    sys.exit("no apt source for suite %s found in /etc/apt/sources.list*" % codename)
with open(sys.argv[1], "w") as out:
    for uri, suite, comps, sb in entries:
        # A signed-by holding a whole key block cannot go on one line; apt's keyring does.
        opt = "[signed-by=%s] " % sb if sb.startswith("/") else ""
        out.write("deb-src %s%s %s %s\n" % (opt, uri, suite, " ".join(comps or ["main"])))
PY
}

# The stamp names the packages fetched, so adding one fetches again.
if ! grep -qxF "${source_packages[*]}" "$top/sources.done" 2>/dev/null; then
  step "Debian source packages (${source_packages[*]})"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$src/download"
  write_source_list "$apt_dir/sources.list"
  sed 's/^/   /' "$apt_dir/sources.list"
  apt-get "${apt_opts[@]}" update -qq
  for pkg in "${source_packages[@]}"; do
    # The newest version first (security fixes included); if a mirror lacks it, the release's.
    if ! (cd "$src/download" && apt-get "${apt_opts[@]}" source --download-only -qq "$pkg"); then
      codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
      echo "   $pkg: newest version unavailable, taking the one released with $codename"
      (cd "$src/download" && apt-get "${apt_opts[@]}" source --download-only -qq "$pkg/$codename")
    fi
  done
  for dsc in "$src"/download/*.dsc; do
    name=$(basename "$dsc" .dsc)
    rm -rf "$src/${name%%_*}"
    [ -d "$src/${name%%_*}" ] && continue
    dpkg-source -x "$dsc" "$src/${name%%_*}" >/dev/null
  done
  echo "${source_packages[*]}" >"$top/sources.done"
fi

# --- the target's static libraries ---------------------------------------------------------
export CC=$triplet-gcc CXX=$triplet-g++ AR=$triplet-ar RANLIB=$triplet-ranlib STRIP=$triplet-strip
# Small code for small caches: the libraries are built for size, the game for speed.
libflags="-Os $cpuflags -ffunction-sections -fdata-sections"
mkdir -p "$prefix"

# Each library is configured in a copy of its unpacked source, so the shared tree stays clean.
fresh_copy() {
  rm -rf "${libs:?}/$1"
  cp -a "$src/$1" "$libs/$1"
}

if ! done_before zlib; then
  step "zlib (static, for the headless runner's pictures)"
  fresh_copy zlib
  (cd "$libs/zlib" && CFLAGS="$libflags" ./configure --static --prefix="$prefix" >/dev/null &&
     make -j"$jobs" libz.a >/dev/null && make install >/dev/null)
  touch "$libs/zlib.done"
fi

if ! done_before alsa; then
  step "alsa-lib (static, PCM only; it reads the device's own configuration)"
  fresh_copy alsa-lib
  # The configuration is looked for where a device's ALSA keeps it; nothing is loaded at
  # run time (no plugins from disk).
  (cd "$libs/alsa-lib" &&
     autoreconf -fi >"$libs/alsa-autoreconf.log" 2>&1 &&
     CFLAGS="$libflags" ./configure --host="$triplet" --prefix="$prefix" \
       --disable-shared --enable-static --without-libdl --without-versioned \
       --with-configdir=/usr/share/alsa --with-plugindir=/usr/lib/alsa-lib \
       --disable-ucm --disable-topology --disable-alisp --disable-python --disable-seq \
       --disable-rawmidi --disable-hwdep --disable-old-symbols \
       >"$libs/alsa-configure.log" &&
     make -j"$jobs" >"$libs/alsa-make.log" 2>&1 && make install >/dev/null 2>&1)
  touch "$libs/alsa.done"
fi

# SDL is built again when its patches change: the stamp holds their checksum.
sdl_patches=(tools/handheld/patches/sdl-*.patch)
sdl_key=$(cat "${sdl_patches[@]}" | sha256sum | cut -c1-16)
if ! grep -qxF "$sdl_key" "$libs/sdl.done" 2>/dev/null; then
  step "SDL 1.2 (static: framebuffer console, ALSA and OSS, Linux joystick, dummy and disk drivers)"
  fresh_copy libsdl1.2
  for patch_file in "${sdl_patches[@]}"; do
    patch -d "$libs/libsdl1.2" -p1 --quiet <"$patch_file"
  done
  # Debian regenerates the build files the same way; its patches touch configure.in and
  # the release's config.sub predates 64-bit ARM.
  (cd "$libs/libsdl1.2" &&
     AUTOHEADER=true ACLOCAL="aclocal --force --install -I /usr/share/aclocal/ -I acinclude" \
       LIBTOOLIZE="libtoolize -fi" autoreconf -fi >"$libs/sdl-autoreconf.log" 2>&1 &&
     CFLAGS="$libflags" ./configure --host="$triplet" --prefix="$prefix" \
       --disable-shared --enable-static --disable-rpath --disable-loadso --disable-sdl-dlopen \
       --enable-video-fbcon --enable-video-dummy --enable-oss --enable-diskaudio \
       --enable-dummyaudio --enable-joystick \
       --enable-alsa --disable-alsa-shared --with-alsa-prefix="$prefix/lib" \
       --with-alsa-inc-prefix="$prefix/include" --disable-pulseaudio --disable-esd --disable-arts --disable-nas \
       --disable-video-x11 --disable-video-opengl --disable-video-directfb --disable-video-dga \
       --disable-video-svga --disable-video-ggi --disable-video-aalib --disable-video-caca \
       --disable-video-ps2gs --disable-video-ps3 --disable-video-vgl --disable-video-wscons \
       --disable-video-nanox --disable-video-picogui --disable-video-qtopia \
       --disable-input-tslib --disable-cdrom --disable-nasm --disable-altivec \
       >"$libs/sdl-configure.log" &&
     make -j"$jobs" >"$libs/sdl-make.log" 2>&1 && make install >/dev/null 2>&1)
  grep -q "define SDL_AUDIO_DRIVER_ALSA 1" "$prefix/include/SDL/SDL_config.h" || {
    echo "SDL was configured without its ALSA driver (see ${libs#"$root"/}/sdl-configure.log)" >&2; exit 1; }
  rm -f "$libs/mixer.done"
  echo "$sdl_key" >"$libs/sdl.done"
fi

if ! done_before mixer; then
  step "SDL_mixer 1.2 (static, WAV only)"
  fresh_copy sdl-mixer1.2
  (cd "$libs/sdl-mixer1.2" &&
     AUTOMAKE="automake --foreign" ACLOCAL="aclocal --force --install -I /usr/share/aclocal/ -I acinclude" \
       LIBTOOLIZE="libtoolize -fi" autoreconf -fi >"$libs/mixer-autoreconf.log" 2>&1 &&
     CFLAGS="$libflags" SDL_CONFIG="$prefix/bin/sdl-config" ./configure --host="$triplet" \
       --prefix="$prefix" --disable-shared --enable-static --with-sdl-prefix="$prefix" \
       --disable-sdltest --disable-music-cmd --enable-music-wave --disable-music-mod \
       --disable-music-mod-modplug --disable-music-midi --disable-music-timidity-midi \
       --disable-music-native-midi --disable-music-fluidsynth-midi --disable-music-ogg \
       --disable-music-flac --disable-music-mp3 --disable-music-mp3-mad-gpl --disable-smpegtest \
       >"$libs/mixer-configure.log" &&
     make -j"$jobs" >"$libs/mixer-make.log" 2>&1 && make install >/dev/null 2>&1)
  touch "$libs/mixer.done"
fi

toolchain=$root/cmake/toolchains/$target.cmake
cross_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQB_HANDHELD_SYSROOT="$prefix"
             -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
             -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG")

if ! done_before gtest; then
  step "GoogleTest for the target (from the machine's googletest sources)"
  [ -d /usr/src/googletest ] || need_packages libgtest-dev googletest
  cmake -S /usr/src/googletest -B "$libs/googletest" "${cross_cmake[@]}" -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$libs/gtest-configure.log"
  cmake --build "$libs/googletest" -j"$jobs" >"$libs/gtest-make.log"
  cmake --install "$libs/googletest" >/dev/null
  touch "$libs/gtest.done"
fi
unset CC CXX AR RANLIB STRIP

# --- programs the build runs, built for this machine ----------------------------------------
host=$top/host
step "art packer and synthesiser for this machine"
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DQB_TESTS=OFF >"$top/host-configure.log"
cmake --build "$host" -j"$jobs" --target artpack qb-synth >"$top/host-make.log"
mkdir -p "$host/bin"
cp -p "$host/tools/artpack/artpack" "$host/tools/synth/qb-synth" "$host/bin/"

# --- the game ---------------------------------------------------------------------------------
step "game, headless runner and tests for $target"
cmake -S . -B "$work" "${cross_cmake[@]}" -DQB_HOST_TOOLS="$host/bin" >"$libs/game-configure.log"
cmake --build "$work" -j"$jobs" --target quillbrine quillbrine-headless quillbrine_tests sounds
for program in quillbrine quillbrine-headless; do
  file "$work/$program" | grep -q "statically linked" || {
    echo "$program is not statically linked: $(file -b "$work/$program")" >&2; exit 1; }
done

step "zip"
stage=$libs/stage/quillbrine
rm -rf "$libs/stage"
mkdir -p "$stage/data"
"$triplet-strip" -o "$stage/quillbrine" "$work/quillbrine"
cp -p "$work"/data/*.wav "$stage/data/"
cp -p tools/handheld/quillbrine.sh tools/handheld/quillbrine-daily.sh tools/handheld/icon.png \
  tools/handheld/alsa.conf "$stage/"
# The README's title names the version: "Quillbrine 1.0.0", underlined to its length.
version=$(scripts/version.sh)
awk -v title="Quillbrine $version" 'NR == 1 { print title; next }
  NR == 2 { line = title; gsub(/./, "=", line); print line; next } { print }' \
  tools/handheld/README.txt >"$stage/README.txt"
chmod 755 "$stage/quillbrine" "$stage/quillbrine.sh" "$stage/quillbrine-daily.sh"
zip_file=$root/dist/quillbrine-$version-$target.zip
rm -f "$zip_file"
(cd "$libs/stage" && zip -qrX "$zip_file" quillbrine)
echo "   $zip_file: binary $(stat -c %s "$stage/quillbrine") bytes stripped"
echo "   $(file -b "$stage/quillbrine")"

[ "$check" -eq 1 ] || exit 0

step "toolchain files refuse what is missing"
tools/handheld/check-toolchain.sh | sed 's/^/   /'

step "tests under $qemu"
(cd "$work" && ctest --output-on-failure -j"$jobs" >"$libs/ctest.log" 2>&1) || {
  tail -40 "$libs/ctest.log" >&2; exit 1; }
grep "tests passed" "$libs/ctest.log" | sed 's/^/   /'

step "same frames as the desktop runner"
if [ ! -x build/quillbrine-headless ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs" --target quillbrine-headless sounds >/dev/null
fi
tools/handheld/check-determinism.sh "$target" | sed 's/^/   /'
tools/handheld/check-replays.sh "$target" | sed 's/^/   /'

step "smoke run of the zip's game under $qemu"
tools/handheld/smoke-run.sh "$target" | sed 's/^/   /'

if [ "$target" = armv5 ]; then
  step "system test: the zip on Debian's ARM kernel in qemu-system-arm"
  tools/handheld/system-test.sh "$target" | sed 's/^/   /'
fi
