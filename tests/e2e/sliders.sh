# The exposure, gamma and glow rows of the slider panel, driven by its keys (Up selects the
# row above, wrapping from the first row to the last; End sets the maximum, Home the
# default), act on the picture right of the panel: more exposure brightens it, gamma 10 (the
# row's largest) instead of 0.5 darkens it, and with the glow on ('o') a stronger glow
# brightens it.
source "$(dirname "$0")/common.bash"

# Rows from the first: nine per transform (four), then the program's rows, exposure the tenth;
# the four tone-mapping rows come last.
exposure_row=45 row_count=55
right="[512x1024+512+0]"
up_to_row() { for _ in $(seq $((row_count - $1))); do echo Up; done; }
brightness() { mean_level "$1$right"; }

start_viewer 128 128
settle "$work/start"
press_and_settle "$work/start" "$work/still" u a
base=$(brightness "$work/still")

press_and_settle "$work/still" "$work/exposed" $(up_to_row $exposure_row) End
exposed=$(brightness "$work/exposed")
# NOTE: the tone curve is logarithmic in the density: five times the exposure lifts a pixel's
# coverage by log10(5) / 3.5 = 0.2, about 15 % more mean level here.
expect "$exposed >= 1.08 * $base" "exposure 5 did not brighten the picture ($exposed, before $base)"
press_and_settle "$work/exposed" "$work/back" Home
[ "$(brightness "$work/back")" = "$base" ] || fail "Home did not bring the exposure back"

press_and_settle "$work/back" "$work/gamma" Down End
gamma=$(brightness "$work/gamma")
expect "$gamma <= 0.8 * $base" "gamma 10 did not darken the picture ($gamma, before $base)"
press_and_settle "$work/gamma" "$work/back" Home

press_and_settle "$work/back" "$work/glow" o
glow=$(brightness "$work/glow")
press_and_settle "$work/glow" "$work/glow_full" Down End
glow_full=$(brightness "$work/glow_full")
expect "$glow_full >= 1.2 * $glow" "glow 1 did not brighten the picture ($glow_full, glow 0.5 $glow)"
echo "sliders: ok (brightness $base; exposure 5 $exposed; gamma 10 $gamma; glow 0.5 $glow, 1 $glow_full)"
