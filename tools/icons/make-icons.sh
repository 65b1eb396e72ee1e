#!/bin/sh
# Draws the product icon and writes every size the program and its packages use:
# config/icons/{32x32.png,128x128.png,128x128@2x.png,icon.ico,32x32.rgba} and web/public/favicon.png.
# Needs ImageMagick 6. Run from anywhere; the outputs are committed, so the build never runs this.
set -eu
IM=${IMAGEMAGICK_CONVERT:-/usr/bin/convert}
root=$(cd "$(dirname "$0")/../.." && pwd)
icons="$root/config/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Master at 1024 x 1024: a rounded violet tile with a white "T" of two bars and a small dot.
"$IM" \( -size 1024x1024 gradient:'#8b84f0-#4f46c8' -alpha set \) \
  \( -size 1024x1024 xc:none -fill white -draw 'roundrectangle 40,40 984,984 210,210' \) \
  -compose DstIn -composite -compose Over \
  -fill white -draw 'roundrectangle 262,270 762,380 55,55' \
  -draw 'roundrectangle 457,270 567,770 55,55' \
  -fill '#c4bef5' -draw 'circle 700,700 700,765' \
  -define png:color-type=6 "$work/master.png"

size() { "$IM" "$work/master.png" -filter Lanczos -resize "$1x$1" -depth 8 -define png:color-type=6 "$2"; }
mkdir -p "$icons" "$root/web/public"
size 32 "$icons/32x32.png"
size 128 "$icons/128x128.png"
size 256 "$icons/128x128@2x.png"
size 424 "$root/web/public/favicon.png"
for s in 16 24 48 64 256; do size "$s" "$work/$s.png"; done
# The icon group: 32 first (the program's default window icon is its first image), each stored as PNG.
python3 - "$icons/icon.ico" "$icons/32x32.png" "$work/16.png" "$work/24.png" "$work/48.png" "$work/64.png" "$work/256.png" <<'PY'
import struct, sys
out, pngs = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
head = struct.pack("<HHH", 0, 1, len(pngs))
offset, entries = 6 + 16 * len(pngs), b""
for png in pngs:
    w, h = struct.unpack(">II", png[16:24])
    entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
open(out, "wb").write(head + entries + b"".join(pngs))
PY
# The default window icon: the first image of the group as raw RGBA, 32 x 32 x 4 = 4,096 bytes.
"$IM" "$icons/icon.ico[0]" -depth 8 rgba:"$icons/32x32.rgba"
test "$(wc -c < "$icons/32x32.rgba")" -eq 4096
