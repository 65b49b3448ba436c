#!/usr/bin/env bash
# flame_compare reads the reference renderer's RGBA pictures as well as our RGB ones (the same
# picture either way gives a rank correlation of 1), and refuses pictures of different sizes,
# files that are not PNGs or missing, and a wrong argument count: one line on stderr, nothing
# on stdout, status 2.
# usage: tests/reference/flame_compare_files.sh path/to/flame_compare
set -euo pipefail
compare=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

convert -size 64x48 gradient:red-blue -fill white -draw 'circle 20,20 30,30' PNG24:rgb.png
convert rgb.png -alpha set -channel A -evaluate set 100% +channel PNG32:rgba.png
convert -size 32x32 xc:gray PNG24:small.png
echo "not a picture" >text.png
[ "$(identify -format '%[channels]' rgba.png)" = srgba ] || fail "rgba.png has no alpha channel"

"$compare" rgba.png rgb.png >figures || fail "RGBA against RGB exited $?"
grep -qx 'rank_correlation: 1.0000' figures || fail "RGBA against RGB: $(head -1 figures)"
grep -qx 'hue_difference: 0.0' figures || fail "RGBA against RGB: hues differ"

while IFS='|' read -r arguments expected; do
  status=0
  # shellcheck disable=SC2086
  "$compare" $arguments >out 2>err || status=$?
  [ "$status" = 2 ] || fail "'$arguments' exited $status, not 2"
  [ ! -s out ] || fail "'$arguments' printed figures"
  [ "$(wc -l <err)" = 1 ] || fail "'$arguments' printed $(wc -l <err) lines on stderr"
  grep -qF -- "$expected" err || fail "'$arguments': '$(cat err)' does not say '$expected'"
done <<'CASES'
rgb.png small.png|'rgb.png' is 64x48 but 'small.png' is 32x32
text.png rgb.png|cannot read 'text.png'
rgb.png missing.png|cannot read 'missing.png'
rgb.png|usage: flame_compare REFERENCE.png OURS.png
CASES
echo "flame_compare_files: ok"
