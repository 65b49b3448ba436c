# High quality ('u'), glow ('o') and float rendering ('f') on and off, with the panel hidden:
# the high-quality frame accumulates many passes (more lit pixels than one ordinary pass);
# the glow spreads light into the neighbours (more lit pixels, less fine detail, nothing
# darker); without float rendering the points are added plainly into the window, so a pixel
# hit once holds a fifth of its palette colour instead of the tone-mapped, brighter level.
source "$(dirname "$0")/common.bash"

start_viewer 128 128
settle "$work/start"
press_and_settle "$work/start" "$work/quality" h
press_and_settle "$work/quality" "$work/ordinary" u a
press_and_settle "$work/ordinary" "$work/glow" o
press_and_settle "$work/glow" "$work/plain" o f
press_and_settle "$work/plain" "$work/plain_quality" u

quality=$(lit_pixels "$work/quality")
ordinary=$(lit_pixels "$work/ordinary")
[ "$ordinary" -ge 2000 ] || fail "the ordinary frame lit only $ordinary pixels"
expect "$quality >= 2 * $ordinary" "high quality lit $quality pixels, the ordinary frame $ordinary"

glow=$(lit_pixels "$work/glow")
expect "$glow >= 1.5 * $ordinary" "the glow lit $glow pixels, without it $ordinary"
sharp=$(detail "$work/ordinary")
soft=$(detail "$work/glow")
expect "$soft < 0.5 * $sharp" "the glow is not softer (detail $soft, without it $sharp)"
# Adding the glow makes no pixel darker; allow a few for rounding.
darker=$(convert "$work/ordinary" "$work/glow" -compose minus_src -composite -separate \
  -evaluate-sequence max -threshold 4% -format '%[fx:int(mean*w*h+0.5)]' info:)
expect "$darker <= $ordinary / 100" "$darker pixels are darker with the glow"

# Additive points of alpha 0.2: single hits reach at most 51 of 255.
plain_high=$(level_percentile "$work/plain" 90)
expect "$plain_high <= 56" "without float rendering 90% of the lit pixels reach $plain_high, not 51 or less"
plain_median=$(level_percentile "$work/plain" 50)
mapped_median=$(level_percentile "$work/ordinary" 50)
expect "$mapped_median >= 1.5 * $plain_median" \
  "tone mapping does not lift single hits (median $mapped_median, plain $plain_median)"
# The high-quality passes add up in the window as well.
plain_quality=$(mean_level "$work/plain_quality")
plain_mean=$(mean_level "$work/plain")
expect "$plain_quality >= 3 * $plain_mean" \
  "plain high quality is not brighter (mean $plain_quality, ordinary $plain_mean)"
echo "display switches: ok (lit: quality $quality, ordinary $ordinary, glow $glow)"
