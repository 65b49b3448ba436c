# A point on or within a rasteriser snap step of a pixel edge lands where the field puts it:
# in the pixel of its exact position, a point exactly on an edge in the right column and the
# lower row (the field's rows run down). Each transform of the flame sends every sample to one
# point; the picture, without density estimation or filter, lights one pixel a point.
source "$(dirname "$0")/common.bash"

# 64x64 pixels over x and y from -0.5 to 0.5: edge i at (i - 32) / 64, exactly. Offsets are in
# pixels; 1/2048 pixel is within the 1/512 pixel that the rasteriser's rounding would move.
near=$(awk 'BEGIN { printf "%.10f", 1 / 2048 }')
cases=(
  # column edge, row edge, x offset, y offset, expected column, expected row
  "8 8 0 0 8 8"
  "24 8 -$near -$near 23 7"
  "40 8 $near $near 40 8"
  "8 24 0.5 0 8 24"
  "24 24 0 0.5 24 24"
  "40 24 -$near $near 39 24"
  "8 40 $near -$near 8 39"
  "56 40 0 -$near 56 39"
  "56 56 -$near 0 55 56"
)
{
  echo '<flame size="64 64" quality="2" center="0 0" scale="64" brightness="4" gamma="1"'
  echo '       vibrancy="1" estimator_radius="0" filter="0" background="0 0 0">'
  for c in "${cases[@]}"; do
    read -r column row dx dy _ _ <<<"$c"
    awk -v i="$column" -v j="$row" -v dx="$dx" -v dy="$dy" 'BEGIN {
      printf "  <xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"0 0 0 0 %.12f %.12f\"/>\n",
        (i - 32 + dx) / 64, (j - 32 + dy) / 64 }'
  done
  echo '  <color index="0" rgb="255 255 255"/>'
  echo '</flame>'
} >"$work/edges.flame"

"$binary" --load "$work/edges.flame" --size 64x64 --quality 2 --snapshot "$work/edges.png" \
  >"$work/out" 2>"$work/err" </dev/null || fail "render exited $?"
lit=$(convert "$work/edges.png" txt:- |
  awk -F'[,: ]+' '/^[0-9]/ && $0 !~ /#000000/ { print $1 "," $2 }' | sort)
expected=$(for c in "${cases[@]}"; do
  read -r _ _ _ _ column row <<<"$c"
  echo "$column,$row"
done | sort)
[ "$lit" = "$expected" ] ||
  fail "lit pixels $(echo $lit) instead of $(echo $expected)"
echo "pixel_edges: ok (${#cases[@]} points)"
