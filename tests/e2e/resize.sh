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
# The flame is there: coloured pixels (the panel alone is grey on black). NOTE: the window
# shows its new size before the viewer draws into it; wait for the frame.
coloured=0
for _ in $(seq 240); do
  shot "$work/small_picture.ppm"
  coloured=$(coloured_pixels "$work/small_picture.ppm")
  [ "$coloured" -ge 500 ] && break
  sleep 0.25
done
[ "$coloured" -ge 500 ] || fail "no flame after the resize ($coloured coloured pixels)"
settle "$work/small"
press_and_settle "$work/small" "$work/hidden" h

press Escape
wait_viewer
[ "$viewer_status" = 0 ] || fail "ESC exited $viewer_status, not 0"
echo "resize: ok"
