# A snapshot of the default start shows a flame: enough lit pixels right of the slider panel,
# in more than one palette colour, and the same picture on two runs.
source "$(dirname "$0")/common.bash"

# A high-quality frame restarts from the same particles, so one frame is the whole picture.
for run in 1 2; do
  "$binary" --snapshot "$work/run$run.png" --frames 1 >"$work/out" 2>"$work/err" </dev/null ||
    fail "snapshot run $run failed"
done
cmp -s "$work/run1.png" "$work/run2.png" || fail "two runs gave different pictures"

size=$(identify -format '%wx%h' "$work/run1.png")
[ "$size" = 1024x1024 ] || fail "snapshot is $size, not the window's 1024x1024"

# The panel covers x < 500; look at the right half, where only the flame is.
region="$work/run1.png[512x1024+512+0]"
lit=$(convert "$region" -colorspace Gray -threshold 6% -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$lit" -ge 2000 ] || fail "only $lit lit pixels"
# Distinct hues: posterised colours other than black, white and greys.
hues=$(convert "$region" -posterize 3 -unique-colors -depth 8 txt:- |
  sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p' |
  awk '!($1 == $2 && $2 == $3) { n++ } END { print n + 0 }')
[ "$hues" -ge 3 ] || fail "only $hues palette colours"
echo "snapshot: ok ($lit lit pixels, $hues colours)"
