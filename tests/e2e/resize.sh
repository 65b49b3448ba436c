# A resized window keeps drawing at its new size and still answers keys; ESC ends with 0.
source "$(dirname "$0")/common.bash"

start_viewer 128 128
settle "$work/start"
xdotool windowsize "$window" 640 480
size=""
for _ in $(seq 200); do
  size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$size" = 640x480 ] && break
  sleep 0.1
done
[ "$size" = 640x480 ] || fail "the window is $size after the resize"
settle "$work/small"
# The flame is there: coloured pixels (the panel alone is grey on black).
shot "$work/small_picture.ppm"
coloured=$(convert "$work/small_picture.ppm" -colorspace HCL -channel G -separate +channel \
  -threshold 8% -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$coloured" -ge 500 ] || fail "no flame after the resize ($coloured coloured pixels)"
press h
settle "$work/hidden"
cmp -s "$work/small" "$work/hidden" && fail "no new frame after the resize"

press Escape
wait_viewer
[ "$viewer_status" = 0 ] || fail "ESC exited $viewer_status, not 0"
echo "resize: ok"
