#!/usr/bin/env bash
# Draws the six pictures in src/ that resources.qrc compiles into the program,
# and the program's icon in icons/ for the desktop.
# Run by hand after changing a picture; the build only uses the committed files.
# Needs ImageMagick, qrencode and zbarimg (Debian: imagemagick, qrencode, zbar-tools).
# Running it again rewrites the same files.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$here/src"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# No time stamps or other metadata, so a rerun writes the same bytes.
stable=(-strip -define png:exclude-chunks=date,time -interlace none -depth 8)

# A scannable QR code of $1, nearest-neighbour scaled by a whole number of
# pixels per module and centred on a white square of $2 pixels with at least
# the four-module quiet zone that readers expect.
qr_code() {
    local text=$1 size=$2 dest=$3
    qrencode -l M -s 1 -m 0 -o "$tmp/qr.png" "$text"
    local modules
    modules=$(identify -format '%w' "$tmp/qr.png")
    local scale=$((size / (modules + 8)))
    convert "$tmp/qr.png" -sample "$((modules * scale))x" \
        -background white -gravity center -extent "${size}x${size}" \
        -colorspace sRGB -type TrueColor "${stable[@]}" "$dest"
}

# Wants the decoded text of picture $1 to be exactly $2.
check_decodes() {
    local decoded
    # zbarimg's stderr only carries D-Bus noise on a machine without a bus.
    decoded=$(zbarimg --quiet --raw "$1" 2>/dev/null || true)
    if [ "$decoded" != "$2" ]; then
        echo "$1 decodes to '$decoded', not '$2'" >&2
        exit 1
    fi
}

# Wants picture $1 to have the format, size and kind of pixels $2 describes.
check_format() {
    local got
    got=$(identify -format '%m %wx%h %[channels] %z' "$1")
    if [ "$got" != "$2" ]; then
        echo "$1 is '$got', not '$2'" >&2
        exit 1
    fi
}

# App icon: a rounded red square with a white play sign, drawn large and
# scaled down so the edges stay smooth at both icon sizes.
convert -size 256x256 gradient:'#FF7043-#D32F2F' \
    \( -size 256x256 xc:black -fill white -draw 'roundrectangle 8,8 247,247 56,56' \) \
    -alpha off -compose CopyOpacity -composite \
    -fill white -stroke white -strokewidth 18 -draw 'stroke-linejoin round polygon 100,76 100,180 184,128' \
    "$tmp/icon.png"
convert "$tmp/icon.png" -resize 64x64 "${stable[@]}" PNG32:"$out/ico64.png"
convert "$tmp/icon.png" -resize 50x50 "${stable[@]}" PNG32:"$out/ico50.png"
# The same icon at the desktop's usual sizes, installed into the hicolor theme.
mkdir -p "$here/icons"
for size in 16 22 24 32 48 64 128 256; do
    convert "$tmp/icon.png" -resize "${size}x${size}" "${stable[@]}" PNG32:"$here/icons/${size}x${size}.png"
done

# QQ contact badge: a penguin with a red scarf on a round blue badge, and a
# green dot for "online".
convert -size 300x300 xc:none \
    -fill '#12B7F5' -stroke white -strokewidth 6 -draw 'circle 150,150 150,7' -stroke none \
    -fill black -draw 'ellipse 150,165 72,98 0,360' \
    -draw 'ellipse 84,190 16,44 0,360' -draw 'ellipse 216,190 16,44 0,360' \
    -fill white -draw 'ellipse 150,200 52,58 0,360' \
    -draw 'ellipse 128,112 13,17 0,360' -draw 'ellipse 172,112 13,17 0,360' \
    -fill black -draw 'circle 131,116 131,109' -draw 'circle 169,116 169,109' \
    -fill '#FFB300' -draw 'ellipse 150,138 22,9 0,360' \
    -draw 'ellipse 120,258 28,11 0,360' -draw 'ellipse 180,258 28,11 0,360' \
    -fill '#E53935' -draw 'roundrectangle 88,150 212,168 9,9' \
    -draw 'polygon 176,160 198,160 200,206 178,200' \
    -fill '#43A047' -stroke white -strokewidth 6 -draw 'circle 250,250 250,224' \
    "${stable[@]}" PNG32:"$out/QQonline.png"

# Telephone: a red desk telephone with its handset on the cradle and a
# white rotary dial with ten finger holes.
holes=()
for i in $(seq 0 9); do
    read -r x y < <(awk -v i="$i" 'BEGIN { a = (60 + i * 27) * 3.14159265 / 180;
        printf "%d %d\n", 227 + 50 * cos(a), 300 - 50 * sin(a) }')
    holes+=(-draw "circle $x,$y $x,$((y + 10))")
done
convert -size 455x461 xc:none -fill '#C62828' \
    -draw 'roundrectangle 60,62 395,118 28,28' \
    -draw 'roundrectangle 38,92 142,162 26,26' -draw 'roundrectangle 313,92 417,162 26,26' \
    -draw 'rectangle 150,112 184,180' -draw 'rectangle 271,112 305,180' \
    -stroke '#C62828' -strokewidth 30 -draw 'stroke-linejoin round polygon 150,180 305,180 392,392 63,392' \
    -stroke none -draw 'roundrectangle 36,384 419,432 20,20' \
    -fill white -draw 'circle 227,300 227,228' \
    -fill '#8E1B1B' "${holes[@]}" \
    -fill '#C62828' -draw 'circle 227,300 227,278' \
    "${stable[@]}" PNG32:"$out/tel.png"

# The vendor's WeChat and LINE IDs as QR codes.
qr_code darlomi520 200 PNG24:"$out/QR.png"
qr_code Zadaravovirovez 615 "$tmp/line.png"
convert "$tmp/line.png" -type TrueColor -quality 92 -sampling-factor 4:2:0 \
    -strip -interlace none JPEG:"$out/LINEQR.jpg"

check_decodes "$out/QR.png" darlomi520
check_decodes "$out/LINEQR.jpg" Zadaravovirovez

check_format "$out/ico64.png" 'PNG 64x64 srgba 8'
check_format "$out/ico50.png" 'PNG 50x50 srgba 8'
for size in 16 22 24 32 48 64 128 256; do
    check_format "$here/icons/${size}x${size}.png" "PNG ${size}x${size} srgba 8"
done
check_format "$out/QQonline.png" 'PNG 300x300 srgba 8'
check_format "$out/tel.png" 'PNG 455x461 srgba 8'
check_format "$out/QR.png" 'PNG 200x200 srgb 8'
check_format "$out/LINEQR.jpg" 'JPEG 615x615 srgb 8'
echo "Pictures written to $out"
