# A resized window keeps drawing at its new size and still answers keys; ESC ends with 0.
source "$(dirname "$0")/common.bash"

start_viewer 128 128
settle "$work/start"
xdotool windowsize "$window" 640 480
for _ in $(seq 40); do
  [ "$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')" = 640x480 ] && break
  sleep 0.1
done
settle "$work/small"
[ "$(stat -c %s "$work/small")" = $((640 * 480 * 3)) ] || fail "the window is not 640x480"
# Something besides the panel is lit (the panel covers x < 500).
lit=$(convert -size 640x480 -depth 8 "rgb:$work/small" -crop 140x480+500+0 -colorspace Gray \
  -threshold 6% -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$lit" -ge 50 ] || fail "nothing drawn after the resize ($lit lit pixels)"
press h
settle "$work/hidden"
cmp -s "$work/small" "$work/hidden" && fail "no new frame after the resize"

press Escape
wait_viewer
[ "$viewer_status" = 0 ] || fail "ESC exited $viewer_status, not 0"
echo "resize: ok"
