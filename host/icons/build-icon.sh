#!/usr/bin/env bash
# Renders icon.mvg (the source, ImageMagick vector graphics) into the PNG sizes the
# desktop uses: 16 to 64 for the window, all of them for the installed launcher icon.
# Run after editing icon.mvg.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  convert -background none -density 72 "mvg:icon.mvg" -resize "${size}x${size}" "png32:icon-${size}.png"
done
