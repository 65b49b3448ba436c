# Symmetry ('y') draws the flame three times, turned by 120 degrees about the view axis, which
# passes through the window centre: the picture then matches itself turned by 120 and 240
# degrees about the centre, and not by 60; without it, not even by 120.
source "$(dirname "$0")/common.bash"

start_viewer 128 128
settle "$work/start"
press_and_settle "$work/start" "$work/plain" h u a
press_and_settle "$work/plain" "$work/symmetric" y

plain=$(turn_difference "$work/plain" 120)
expect "$plain > 0.5" "the plain flame already matches itself turned by 120 degrees ($plain)"
for angle in 120 240; do
  difference=$(turn_difference "$work/symmetric" "$angle")
  expect "$difference < 0.25" "with 'y' the picture turned by $angle degrees differs by $difference"
done
difference=$(turn_difference "$work/symmetric" 60)
expect "$difference > 0.5" "with 'y' the picture matches itself turned by 60 degrees ($difference)"
echo "symmetry: ok (turned by 120: plain $plain, symmetric below 0.25)"
