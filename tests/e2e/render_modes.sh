# The four render modes by their keys, in the ordinary frame with the animation stopped (each
# mode key is followed by one step, which makes the positions drawable for that mode):
# '1' plain red points from the CPU copy, '2' palette points, '3' points smeared over their
# last step, '4' white lines between pairs of particles.
source "$(dirname "$0")/common.bash"

start_viewer 128 128
settle "$work/start"
press_and_settle "$work/start" "$work/still" h u a

press_and_settle "$work/still" "$work/cpu" 1 space
press_and_settle "$work/cpu" "$work/points" 2 space
press_and_settle "$work/points" "$work/blur" 3 space
press_and_settle "$work/blur" "$work/lines" 4 space

lit=$(lit_pixels "$work/cpu")
[ "$lit" -ge 2000 ] || fail "'1' drew only $lit lit pixels"
others=$(green_or_blue_pixels "$work/cpu")
expect "$others <= $lit / 100" "'1' points are not plain red ($others of $lit pixels have green or blue)"

points=$(lit_pixels "$work/points")
[ "$points" -ge 2000 ] || fail "'2' drew only $points lit pixels"
coloured=$(coloured_pixels "$work/points")
expect "$coloured >= 0.9 * $points" "'2' points are not palette coloured ($coloured of $points)"
others=$(green_or_blue_pixels "$work/points")
expect "$others >= $points / 2" "'2' points look red like '1' ($others of $points have green or blue)"

# Each particle jumps across the flame in one step, so its blurred trail covers many pixels.
blur=$(lit_pixels "$work/blur")
expect "$blur >= 2 * $points" "motion blur lit $blur pixels, points $points"

lines=$(lit_pixels "$work/lines")
expect "$lines >= 5 * $points" "lines lit $lines pixels, points $points"
coloured=$(coloured_pixels "$work/lines")
expect "$coloured <= $lines / 100" "lines are not white ($coloured of $lines pixels coloured)"

press q
wait_viewer
[ "$viewer_status" = 0 ] || fail "'q' exited $viewer_status, not 0"
echo "render modes: ok (points $points, blur $blur, lines $lines lit pixels)"
