#!/usr/bin/env bash
# Runs the zip's game as a device does: Debian's own ARM kernel booted in qemu-system-arm with a
# small initramfs (busybox, the zip's quillbrine/ folder, the machine's modules, an init that
# starts quillbrine.sh on tty1). Keys go in through the QEMU monitor, pictures come out as
# screendumps, sound through QEMU's wav backend; the guest reports on its serial console.
# Nothing on the guest helps the game (no fb.modes, no SDL variables beyond the launcher's).
#   tools/handheld/system-test.sh [armv5]     (reads dist/quillbrine-VERSION-armv5.zip)
# Boots, one after the other (two emulated machines side by side starve each other's sound
# on a busy 2-core machine):
#   1. vexpress-a9, its CLCD controller driving a 320 x 240 panel (16 bits, no double scan,
#      no double-height screen), its PS/2 keyboard;
#   2. virt, virtio-gpu at 640 x 480 x 32 (no mode changes), virtio keyboard, USB audio with
#      OSS only (the kernel's OSS emulation, no ALSA device nodes), the game as its console's
#      session leader;
#   3. virt as 2 with ALSA and without the OSS emulation, started by a shell.
# Each checks the three credits pages and the title menu on screen against the desktop runner's
# frames in RGB565, Left Alt passing them, Right Ctrl ending the game with status 0 and nothing
# on stderr, the score file; 2 and 3 the title music captured (correlation >= 0.9).
# Kernel and busybox are fetched once through build-handheld/'s own apt configuration, with
# the ARM architectures added there only; work goes to build-handheld/system-test/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
target=${1:-armv5}
[ "$target" = armv5 ] || { echo "system-test: only armv5 has a system test" >&2; exit 2; }
zip_file=dist/quillbrine-$(scripts/version.sh)-$target.zip
desktop=${DESKTOP_BUILD:-build}
[ -f "$zip_file" ] || { echo "system-test: no $zip_file (scripts/build-handheld.sh $target)" >&2; exit 1; }
[ -x "$desktop/quillbrine-headless" ] || {
  echo "system-test: no desktop runner in $desktop/ (build the game first)" >&2; exit 1; }
[ -f build-handheld/apt/sources.list ] || {
  echo "system-test: no build-handheld/apt/sources.list (scripts/build-handheld.sh makes it)" >&2; exit 1; }
started=$(date +%s)

packages=(qemu-system-arm device-tree-compiler cpio kmod python3-numpy python3-pil dpkg)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "system-test: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
    "${missing[@]}" >/dev/null
fi

# Debian's Python, which the python3-numpy and python3-pil packages serve.
python=/usr/bin/python3
top=$root/build-handheld/system-test
mkdir -p "$top"

# --- Debian's armmp kernel (armhf) and busybox-static (armel), unpacked, never installed ------
apt_dir=$top/apt
apt_opts=(-o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
          -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root
          -o Dir::State::status="$apt_dir/status" -o APT::Architecture=armhf
          -o APT::Architectures::=armhf -o APT::Architectures::=armel)
if [ ! -f "$top/fetch.done" ]; then
  echo "== system-test: fetching linux-image-armmp (armhf) and busybox-static (armel)"
  rm -rf "$apt_dir" "$top/debs"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$top/debs"
  : >"$apt_dir/status"
  # The same mirrors as the source packages, for the two ARM architectures.
  sed -e 's/^deb-src \[/deb [arch=armhf,armel /' -e 's/^deb-src \([^[]\)/deb [arch=armhf,armel] \1/' \
    build-handheld/apt/sources.list >"$apt_dir/sources.list"
  apt-get "${apt_opts[@]}" update -qq
  image=$(apt-cache "${apt_opts[@]}" depends linux-image-armmp:armhf |
            sed -n 's/^ *Depends: \(linux-image-[0-9].*-armmp\)$/\1/p' | head -1)
  [ -n "$image" ] || { echo "system-test: cannot tell the kernel package of linux-image-armmp" >&2; exit 1; }
  (cd "$top/debs" && apt-get "${apt_opts[@]}" download -qq "$image:armhf" busybox-static:armel)
  rm -rf "$top/root"
  mkdir -p "$top/root"
  for deb in "$top"/debs/*.deb; do dpkg-deb -x "$deb" "$top/root"; done
  touch "$top/fetch.done"
fi
kernel_version=$(ls "$top/root/lib/modules" | head -1)
kroot=$top/root
# The package ships no modules.dep.
[ -f "$kroot/lib/modules/$kernel_version/modules.dep" ] || depmod -b "$kroot" "$kernel_version"

# --- the vexpress device tree with a 320 x 240 panel on the CoreTile's CLCD controller ------
dtb=$top/vexpress-a9-panel.dtb
if [ ! -f "$dtb" ]; then
  dtc -q -I dtb -O dts "$kroot/usr/lib/linux-image-$kernel_version/vexpress-v2p-ca9.dtb" |
    "$python" tools/handheld/system/add_panel.py >"$top/vexpress-a9-panel.dts"
  dtc -q -I dts -O dtb -o "$dtb" "$top/vexpress-a9-panel.dts"
fi

# --- initramfs images --------------------------------------------------------------------------
# initramfs NAME MODULE...: busybox, init, the zip's folder and the modules with what they need,
# in modules.dep order.
initramfs() {
  local name=$1; shift
  local tree=$top/initramfs-$name
  rm -rf "$tree"
  mkdir -p "$tree/bin" "$tree/modules" "$tree/game"
  cp "$kroot/bin/busybox" "$tree/bin/busybox"
  ln -s busybox "$tree/bin/sh"
  cp tools/handheld/system/init "$tree/init"
  chmod 755 "$tree/init"
  unzip -q "$zip_file" -d "$tree/game"
  : >"$tree/modules/list"
  local module path
  for module in "$@"; do
    modprobe -d "$kroot" -S "$kernel_version" --show-depends "$module" |
        awk '$1 == "insmod" { print $2 }' | while read -r path; do
      [ -f "$tree/modules/$(basename "$path")" ] && continue
      cp "$path" "$tree/modules/"
      basename "$path" >>"$tree/modules/list"
    done
  done
  (cd "$tree" && find . | cpio -o -H newc --quiet) | gzip -1 >"$top/initramfs-$name.cpio.gz"
}
initramfs vexpress ambakmi
virt_modules=(virtio_pci virtio_gpu virtio_input xhci_pci snd_usb_audio)
initramfs virt-oss "${virt_modules[@]}" snd_pcm_oss snd_mixer_oss
initramfs virt-alsa "${virt_modules[@]}"

# --- the desktop runner's frames: three credits pages (Left Alt is the A button) and the menu --
# The title menu's logo cycles through 1,920 frames (its own 128-tick loop, the 120-frame ripple
# sweep and the ripple switched on and off), all of which are taken. Made while the machines boot.
refs=$top/refs
rm -rf "$refs"
make_refs() {
  mkdir -p "$refs/frames" "$refs/home"
  printf '200-201 A\n400-401 A\n600-601 A\n' >"$refs/input.txt"
  "$desktop/quillbrine-headless" --seed 1 --frames 2540 --input "$refs/input.txt" \
    --dump-at "$(seq -s, 10 20),$(seq -s, 210 220),$(seq -s, 410 420),$(seq -s, 610 2539)" \
    --out "$refs/frames" --home "$refs/home" >/dev/null
  "$python" - "$refs" <<'PY'
import os, sys
import numpy as np
from PIL import Image
refs = sys.argv[1]
# Frames well inside each screen's span: a page's picture must be one of its own.
spans = [(10, 20), (210, 220), (410, 420), (610, 2539)]
pages = {}
for index, (first, last) in enumerate(spans):
    frames = {}
    for number in range(first, last + 1):
        rgb = np.asarray(Image.open(os.path.join(refs, "frames", "frame-%06d.png" % number)).convert("RGB"))
        r, g, b = (rgb[..., i].astype(np.uint16) for i in range(3))
        picture = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
        frames[picture.tobytes()] = picture
    pages["page%d" % index] = np.array(list(frames.values()))
np.savez(os.path.join(refs, "partial.npz"), **pages)
os.replace(os.path.join(refs, "partial.npz"), os.path.join(refs, "refs.npz"))
PY
  rm -rf "$refs/frames"
}
make_refs &
refs_made=$!

# --- the boots -----------------------------------------------------------------------------------
kernel=$kroot/boot/vmlinuz-$kernel_version
menu_wav=$(mktemp -d /tmp/qb-system-XXXXXX)
trap 'rm -rf "$menu_wav"' EXIT
unzip -q -j "$zip_file" quillbrine/data/menu.wav -d "$menu_wav"
common=(-m 256 -kernel "$kernel" -display none -no-reboot -nodefaults)
# vexpress-a9 has a sound codec of its own; it plays nowhere.
quiet_codec=(-audiodev none,id=codec)
cmdline="console=ttyAMA0 quiet rdinit=/init"
# boot ID NAME ARGS...: work in boot-ID/
boot() {
  local id=$1 name=$2; shift 2
  "$python" tools/handheld/system/run_boot.py --name "$name" --refs "$refs/refs.npz" \
    --work "$top/boot-$id" "$@"
}
boot vexpress "vexpress-a9 CLCD 320x240x16" -- qemu-system-arm -M vexpress-a9 "${common[@]}" \
  "${quiet_codec[@]}" -dtb "$dtb" -initrd "$top/initramfs-vexpress.cpio.gz" -append "$cmdline qb.launch=child"
virt=(-M virt,highmem=off -cpu cortex-a15 "${common[@]}" -device virtio-gpu-pci,xres=640,yres=480
      -device virtio-keyboard-pci -device qemu-xhci)
boot virt-oss "virt virtio-gpu 640x480, OSS, session leader" --menu-wav "$menu_wav/menu.wav" -- \
  qemu-system-arm "${virt[@]}" -initrd "$top/initramfs-virt-oss.cpio.gz" \
  -audiodev wav,id=snd0,path="$top/boot-virt-oss/sound.wav" -device usb-audio,audiodev=snd0 \
  -append "$cmdline qb.launch=leader qb.sound=oss"
boot virt-alsa "virt virtio-gpu 640x480, ALSA without OSS emulation" --menu-wav "$menu_wav/menu.wav" -- \
  qemu-system-arm "${virt[@]}" -initrd "$top/initramfs-virt-alsa.cpio.gz" \
  -audiodev wav,id=snd0,path="$top/boot-virt-alsa/sound.wav" -device usb-audio,audiodev=snd0 \
  -append "$cmdline qb.launch=child qb.sound=alsa"
wait "$refs_made"
echo "system-test $target: passed in $(($(date +%s) - started)) s"
