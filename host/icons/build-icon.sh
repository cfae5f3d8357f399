#!/usr/bin/env bash
# Renders icon.mvg (the source, ImageMagick vector graphics) into the PNG sizes the
# Linux desktop uses and the multi-size icon.ico. Run after editing icon.mvg.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  convert -background none -density 72 "mvg:icon.mvg" -resize "${size}x${size}" "png32:icon-${size}.png"
done
convert icon-16.png icon-24.png icon-32.png icon-48.png icon-64.png icon-128.png icon-256.png icon.ico
