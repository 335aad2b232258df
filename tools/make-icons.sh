#!/bin/sh
# Draws the application icon's PNG sizes from its SVG master, App/Icon/qtx44-updater.svg, with
# rsvg-convert (Debian package librsvg2-bin). Look at them before committing.
set -eu
cd "$(dirname "$0")/../App/Icon"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" qtx44-updater.svg -o "qtx44-updater-$size.png"
done
echo "drew $(ls qtx44-updater-*.png | wc -l) sizes in App/Icon"
