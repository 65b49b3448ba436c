# The installed program: `cmake --install` into a scratch root puts every file where it
# belongs; started from "/", the installed viewer prints its help and draws the same picture
# as the built one in the source tree; EMBERLACE_MEDIA naming a copy of the media with another
# palette changes the picture. The desktop entry is valid and the manual page renders. (Bad
# EMBERLACE_MEDIA values are the unit tests' cases.)
source "$(dirname "$0")/common.bash"

build=$(dirname "$binary")
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/out" 2>"$work/err" ||
  fail "cmake --install failed"

# Every file the package takes (it packs the same install rules), and no other.
{
  echo usr/bin/emberlace
  for file in shaders/* textures/*; do echo "usr/share/emberlace/$file"; done
  echo usr/share/man/man1/emberlace.1
  echo usr/share/applications/emberlace.desktop
  echo usr/share/icons/hicolor/256x256/apps/emberlace.png
  echo usr/share/doc/emberlace/README.md
  echo usr/share/doc/emberlace/vesk.md
} | sort >"$work/expected"
(cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/installed"
diff "$work/expected" "$work/installed" >"$work/difference" ||
  fail "installed files differ (< expected, > installed): $(tr '\n' ' ' <"$work/difference")"
for file in shaders/* textures/*; do
  cmp -s "$file" "$root/usr/share/emberlace/$file" || fail "$file installed changed"
done

installed="$root/usr/bin/emberlace"
(cd / && "$installed" --help) >"$work/help" 2>"$work/err" || fail "installed --help failed"
grep -q "^usage: emberlace" "$work/help" || fail "installed --help printed no usage"

# Runs a one-frame snapshot of a small grid from "/", into $1; extra environment after it.
snapshot_from_root() {
  local picture=$1
  shift
  (cd / && env "$@" "$installed" --snapshot "$picture" --frames 1 64 64 \
    >"$work/out" 2>"$work/err" </dev/null) || fail "installed snapshot $* failed"
}
snapshot_from_root "$work/installed.png"
"$binary" --snapshot "$work/built.png" --frames 1 64 64 >"$work/out" 2>"$work/err" </dev/null ||
  fail "built snapshot failed"
cmp -s "$work/installed.png" "$work/built.png" ||
  fail "the installed viewer drew another picture than the built one"
lit=$(lit_pixels "$work/installed.png[512x1024+512+0]")
[ "$lit" -ge 1000 ] || fail "the installed viewer drew only $lit lit pixels"

# The default palette made pure green: the flame turns green.
cp -r "$root/usr/share/emberlace" "$work/media"
size=$(identify -format '%wx%h' textures/palette_rainbow.png)
convert -size "$size" xc:'#00ff00' -type TrueColor "PNG24:$work/media/textures/palette_rainbow.png"
snapshot_from_root "$work/green.png" EMBERLACE_MEDIA="$work/media"
cmp -s "$work/installed.png" "$work/green.png" && fail "EMBERLACE_MEDIA did not change the picture"
green=$(green_or_blue_pixels "$work/green.png[512x1024+512+0]")
[ "$green" -ge 1000 ] || fail "the green palette drew only $green green pixels"
red=$(convert "$work/green.png[512x1024+512+0]" -channel R -separate +channel -threshold 6% \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$red" -le $((green / 100)) ] || fail "the green palette left $red red pixels"

desktop-file-validate "$root/usr/share/applications/emberlace.desktop" >"$work/err" 2>&1 ||
  fail "desktop entry: $(head -3 "$work/err")"
grep -qx "Exec=emberlace" "$root/usr/share/applications/emberlace.desktop" ||
  fail "the desktop entry does not start emberlace"
MANWIDTH=80 man -l "$root/usr/share/man/man1/emberlace.1" >"$work/page" 2>"$work/err" ||
  fail "man -l failed"
grep -q "^NAME" "$work/page" || fail "the manual page renders no NAME section"
echo "install: ok ($lit lit pixels; $green green, $red red with the green palette)"
