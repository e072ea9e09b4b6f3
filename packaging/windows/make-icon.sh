#!/bin/sh
# Makes the Windows application icon (an .ico with 16 to 256 pixel images) from
# packaging/zet-configurator.svg: make-icon.sh OUTPUT.ico
set -eu
svg=$(cd "$(dirname "$0")/.." && pwd)/zet-configurator.svg
output=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --format png --output "$work/$size.png" "$svg"
done
convert "$work"/16.png "$work"/24.png "$work"/32.png "$work"/48.png "$work"/64.png "$work"/128.png "$work"/256.png "$output"
