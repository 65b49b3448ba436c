# Faults in the media, each run from a copy of the media tree: a shader with a syntax error
# ends the program with the runtime's report and status 255; a missing palette is named on
# stderr, a palette that is not a PNG is skipped without a word, a truncated one is skipped,
# and the program draws on: the same picture as with sound media, as the default palette is
# sound. A default palette that is not a PNG leaves it black.
source "$(dirname "$0")/common.bash"
isolate_binary

media() { rm -rf "$work/media"; mkdir "$work/media"; cp -r shaders textures "$work/media/"; }
# Runs a one-frame snapshot of a small grid in the media copy; the status goes into status.
run_snapshot() {
  status=0
  (cd "$work/media" && "$binary" --snapshot "$1" --frames 1 64 64 >"$work/out" 2>"$work/err" \
    </dev/null) || status=$?
}

media
run_snapshot "$work/sound.png"
[ "$status" = 0 ] || fail "the sound media exited $status"

printf 'void main() {\n  gl_FragColor = vec4(1.0) +;\n}\n' >"$work/media/shaders/shader.vesk"
run_snapshot "$work/never.png"
[ "$status" = 255 ] || fail "a shader syntax error exited $status, not 255"
grep -qx "Vesk error:" "$work/out" || fail "no 'Vesk error:' line"
grep -A5 -x "Vesk error:" "$work/out" | grep -q "shader.vesk:2.*error" ||
  fail "the report does not list the error in shader.vesk line 2"
[ ! -e "$work/never.png" ] || fail "a picture was written after the shader error"

media
rm "$work/media/textures/palette_fire.png"
echo "not a picture" >"$work/media/textures/palette_sky.png"
head -c 200 textures/palette_purple.png >"$work/media/textures/palette_purple.png"
run_snapshot "$work/faulty.png"
[ "$status" = 0 ] || fail "faulty palettes exited $status"
grep -qxF 'Cannot open "textures/palette_fire.png" for read!' "$work/err" ||
  fail "no message for the missing palette"
grep -q palette_sky "$work/out" "$work/err" && fail "the palette that is not a PNG was reported"
cmp -s "$work/sound.png" "$work/faulty.png" || fail "faulty other palettes changed the picture"

media
echo "not a picture" >"$work/media/textures/palette_rainbow.png"
run_snapshot "$work/black.png"
[ "$status" = 0 ] || fail "a default palette that is not a PNG exited $status"
grep -q "palette_rainbow" "$work/out" "$work/err" && fail "the broken default palette was reported"
lit=$(lit_pixels "$work/black.png[512x1024+512+0]")
[ "$lit" = 0 ] || fail "the flame is not black without its palette ($lit lit pixels)"
lit=$(lit_pixels "$work/sound.png[512x1024+512+0]")
[ "$lit" -ge 1000 ] || fail "the sound media drew only $lit lit pixels"
echo "media faults: ok"
