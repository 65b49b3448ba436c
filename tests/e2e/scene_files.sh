# Scene files from the command line and in the viewer: hand-written flames draw what they
# describe; a saved scene, or the scene a snapshot carries, draws the very same picture; bad
# files and options give one line naming themselves and the status meant for them; 'k' saves
# to the next numbered file and 'K' opens the latest, and a bad one there changes nothing.
source "$(dirname "$0")/common.bash"

fixtures=$(realpath tests/fixtures/flames)
media="$work/media"
mkdir -p "$media"
cp -r shaders textures "$media/"

# Runs the viewer in the media copy; sets status, leaves out and err.
run() {
  status=0
  (cd "$media" && "$binary" "$@" >"$work/out" 2>"$work/err" </dev/null) || status=$?
}

snapshot() {  # picture, arguments...
  local picture=$1
  shift
  rm -f "$picture"
  run --snapshot "$picture" --frames 1 "$@"
  [ "$status" = 0 ] || fail "snapshot $*: exited $status"
  [ -s "$picture" ] || fail "snapshot $*: no picture"
}

# Hand-written flames, panel hidden. The Sierpinski triangle, drawn as the field draws a flame
# (y down), fills the window's width between 10 and 90 percent at its base along the top, with
# nothing in the bottom corners; the others draw a picture.
snapshot "$work/sierpinski.png" --load "$fixtures/sierpinski.flame" --no-panel
base=$(lit_pixels "$work/sierpinski.png[1024x40+0+150]")
left_of_base=$(lit_pixels "$work/sierpinski.png[60x40+0+150]")
corners=$(( $(lit_pixels "$work/sierpinski.png[250x200+0+824]") +
            $(lit_pixels "$work/sierpinski.png[250x200+774+824]") ))
expect "$base >= 5000 && $left_of_base == 0 && $corners == 0" \
  "sierpinski: base $base, left of base $left_of_base, corners $corners"
red=$(convert "$work/sierpinski.png[300x300+100+124]" -channel R -separate -format '%[fx:mean]' info:)
blue=$(convert "$work/sierpinski.png[300x300+100+124]" -channel B -separate -format '%[fx:mean]' info:)
expect "$red > 2 * $blue" "sierpinski: the top-left copy is not red ($red, $blue)"
for flame in blend tetrahedron; do
  snapshot "$work/$flame.png" --load "$fixtures/$flame.flame" --no-panel
  lit=$(lit_pixels "$work/$flame.png")
  expect "$lit >= 2000" "$flame: only $lit lit pixels"
done

# Another tool's flame: a library palette, or one warning line where the library is missing;
# the field's settings that the picture does not use yet are written back when it is saved.
field="$work/field.flame"
echo '<flames><flame palette="0" estimator_radius="3" filter_shape="bspline" supersample="2">
  <xform weight="1" coefs="0.5 0 0 0.5 0 0" linear="1"/><xform weight="1" coefs="0.5 0 0 0.5 0.5 0"/>
</flame></flames>' >"$field"
rm -f "$work/field_saved.flame"
snapshot "$work/field.png" --load "$field" --save "$work/field_saved.flame"
grep -q "emberlace:" "$work/err" && fail "field flame: $(cat "$work/err")"
for attribute in 'estimator_radius="3"' 'filter_shape="bspline"' 'supersample="2"'; do
  grep -qF "$attribute" "$work/field_saved.flame" || fail "field flame: $attribute not written back"
done
flam3_palettes=$work/none.xml snapshot "$work/field.png" --load "$field"
warnings=$(grep -c "emberlace:" "$work/err" || true)
expect "$warnings == 1" "field flame without the library: $warnings warning lines"
grep -q "palette 0 is not available" "$work/err" || fail "field flame: $(cat "$work/err")"

# Round trips: the scene saved at the end of a run draws the same bytes, and so does the
# scene in the snapshot itself; with the scene options too.
for options in "" "--variation julia --palette sky --transforms 2 --seed 7 --window 640x480"; do
  rm -f "$work/saved.flame"
  # shellcheck disable=SC2086
  snapshot "$work/first.png" $options --save "$work/saved.flame"
  [ -s "$work/saved.flame" ] || fail "round trip '$options': no scene saved"
  # The scene brings its window size along.
  snapshot "$work/again.png" --load "$work/saved.flame"
  cmp -s "$work/first.png" "$work/again.png" || fail "round trip '$options': another picture"
  snapshot "$work/from_png.png" --load "$work/first.png"
  cmp -s "$work/first.png" "$work/from_png.png" || fail "round trip '$options': PNG scene differs"
done

# --seed: the same seed draws the same transforms, another set than the unseeded start.
snapshot "$work/seed_a.png" --seed 7
snapshot "$work/seed_b.png" --seed 7
snapshot "$work/unseeded.png"
cmp -s "$work/seed_a.png" "$work/seed_b.png" || fail "--seed 7 twice gave two pictures"
cmp -s "$work/seed_a.png" "$work/unseeded.png" && fail "--seed 7 drew the unseeded transforms"

# --save never replaces a file.
echo precious >"$work/kept.flame"
run --save "$work/kept.flame" --snapshot "$work/x.png" --frames 1
[ "$status" = 1 ] || fail "--save over a file: exited $status, not 1"
[ "$(cat "$work/kept.flame")" = precious ] || fail "--save replaced a file"
[ ! -e "$work/x.png" ] || fail "--save over a file: the run went on"

# Bad input: the file, the expected status and a part of the one line on stderr.
printf '<flames><flame><xform coefs="1 0 0' >"$work/truncated.flame"
: >"$work/empty.flame"
echo 'flames, plainly' >"$work/text.flame"
echo '<flames><pick/></flames>' >"$work/no_flame.flame"
echo '<flames><flame></flame></flames>' >"$work/no_xform.flame"
echo '<flames><flame><xform coefs="nan 0 0 1 0 0"/></flame></flames>' >"$work/nan.flame"
echo '<flames><flame scale="1e300"><xform coefs="1 0 0 1 0 0"/></flame></flames>' >"$work/absurd.flame"
echo '<flames><flame><xform weight="0" coefs="1 0 0 1 0 0"/></flame></flames>' >"$work/weight.flame"
echo '<flames><flame><xform weight="1" linear="1"/></flame></flames>' >"$work/no_coefs.flame"
echo '<flames><flame><xform weight="1" coefs="1 0 0 1 0 0" chaos="1 -1"/></flame></flames>' >"$work/chaos.flame"
echo '<flames><flame><xform coefs="1 0 0 1 0 0"/><palette count="256" format="RGB">GG</palette></flame></flames>' >"$work/bad_hex.flame"
{ printf '<flames>'; for _ in $(seq 400); do printf '<a>'; done; } >"$work/deep.flame"
truncate -s 200M "$work/huge.flame"
cp textures/palette_fire.png "$work/plain.png"
echo 'not a picture' >"$work/text.png"
cp fuzz/corpus/png_loader/grey_alpha_1x1.png "$work/grey_alpha.png"
mkfifo "$work/fifo.png"
while IFS='|' read -r arguments expected_status expected; do
  # shellcheck disable=SC2086
  run $arguments --snapshot "$work/bad.png" --frames 1
  what="'$arguments'"
  [ "$status" = "$expected_status" ] || fail "$what: exited $status, not $expected_status"
  # One line; a bad option is followed by the usage line, as every option error is.
  lines=$(grep -vc '^usage: ' "$work/err" || true)
  [ "$lines" = 1 ] || fail "$what: $lines lines on stderr"
  head -1 "$work/err" | grep -qF -- "$expected" || fail "$what: no '$expected' in: $(cat "$work/err")"
  [ ! -e "$work/bad.png" ] || fail "$what: a picture was written"
done <<CASES
--load $work/text.flame|1|text.flame': not XML
--load $work/truncated.flame|1|truncated.flame': not XML
--load $work/empty.flame|1|empty.flame': the file is empty
--load $work/no_flame.flame|1|no_flame.flame': no <flame> element
--load $work/no_xform.flame|1|no_xform.flame': flame (line 1) has no xform
--load $work/no_coefs.flame|1|no_coefs.flame': xform (line 1) has no coefs
--load $work/nan.flame|1|nan.flame': xform (line 1): coefs: 'nan' is not a number
--load $work/absurd.flame|1|absurd.flame': flame (line 1): scale: the number 1e300 is out of range
--load $work/weight.flame|1|weight.flame': flame (line 1): no xform has a weight above 0
--load $work/chaos.flame|1|chaos.flame': xform (line 1): chaos: a multiplier is below 0
--load $work/bad_hex.flame|1|bad_hex.flame': palette (line 1): bad hex digit 'G'
--load $work/deep.flame|1|deep.flame': not XML
--load $work/huge.flame|1|huge.flame': 200.0 MB is too large
--load $work/plain.png|1|plain.png': a PNG without a scene
--load $work/missing.flame|1|missing.flame': No such file or directory
--load $fixtures/sierpinski.flame --flame 2|1|has 1 flame; there is no flame 2
--palette $work/missing.png|1|missing.png' (--palette): No such file or directory
--palette $work/text.png|1|text.png' (--palette): not a PNG
--palette $work/grey_alpha.png|1|grey_alpha.png' (--palette): a picture with transparency
--palette $work/fifo.png|1|fifo.png' (--palette): not a regular file
--variation yin_yang|2|option '--variation'
--transforms 9|2|option '--transforms'
--window 0x0|2|option '--window'
CASES

# Slider values past their rows' ranges are clamped with a warning naming the file: a million
# iterations would stall the viewer for minutes.
sliders="$(for _ in $(seq 48); do printf '0.05 '; done)1000000"
echo "<flames><flame emberlace_sliders=\"$sliders\"><xform coefs=\"0.5 0 0 0.5 0 0\"/></flame></flames>" \
  >"$work/many_iterations.flame"
snapshot "$work/many_iterations.png" --load "$work/many_iterations.flame"
grep -qxF "emberlace: '$work/many_iterations.flame': the scene's iterations 1e+06 is outside 1 to 50; using 50" "$work/err" ||
  fail "no warning for a million iterations: $(cat "$work/err")"

# In the viewer: 'k' saves to the next numbered file, 'K' opens the latest; a bad latest file
# is refused with one line and the picture stays as it was.
cd "$media"
start_viewer --no-panel
settle "$work/before.ppm"
press k
wait_for test -s emberlace-0001.flame || fail "'k' saved no emberlace-0001.flame"
press k
wait_for test -s emberlace-0002.flame || fail "a second 'k' saved no emberlace-0002.flame"
grep -qxF "saved emberlace-0001.flame" "$work/out" || fail "'k' printed no file name"
echo 'not a flame' >emberlace-0003.flame
press K
wait_for grep -q 'emberlace-0003' "$work/err" || true
grep -qF "emberlace: 'emberlace-0003.flame': not XML" "$work/err" || fail "'K' on a bad file: no message"
settle "$work/after.ppm"
cmp -s "$work/before.ppm" "$work/after.ppm" || fail "a failed open changed the picture"
rm emberlace-0003.flame
press K
wait_for grep -q 'opened' "$work/out" || true
grep -qxF "opened emberlace-0002.flame" "$work/out" || fail "'K' did not open emberlace-0002.flame"
kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended"
press q
wait_viewer

# A run ended by a signal cannot save its scene; it says so.
start_viewer --no-panel --save "$work/unsaved.flame"
kill -TERM "$viewer_pid"
wait_viewer
grep -qxF "emberlace: ended by a signal; the scene was not saved to '$work/unsaved.flame'" \
  "$work/err" || fail "a run ended by SIGTERM said: $(cat "$work/err")"
echo "scene files: ok"
