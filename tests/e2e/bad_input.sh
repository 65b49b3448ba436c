# Bad input from outside: grid sizes, shader files, palette images and window sizes. Each
# gives its message and the viewer goes on, or ends with the status meant for it; nothing
# crashes. (An unwritable --snapshot path is checked by startup.sh, palettes that are text or
# truncated by media_faults.sh.)
source "$(dirname "$0")/common.bash"
isolate_binary

media="$work/media"
cp -r shaders textures "$work/"
mv "$work/shaders" "$work/textures" -t "$(mkdir -p "$media" && echo "$media")"

# Runs the viewer for one snapshot frame in the media copy; sets status, leaves out and err.
snapshot() {
  status=0
  rm -f "$work/picture.png"
  (cd "$media" && "$binary" --snapshot "$work/picture.png" --frames 1 "$@" \
    >"$work/out" 2>"$work/err" </dev/null) || status=$?
}

expect_picture() {  # what
  [ "$status" = 0 ] || fail "$1: exited $status, not 0"
  [ -s "$work/picture.png" ] || fail "$1: no picture written"
}

expect_fatal() {  # what, stdout line
  [ "$status" = 255 ] || fail "$1: exited $status, not 255"
  grep -qF -- "$2" "$work/out" || fail "$1: no '$2' on stdout"
  [ ! -e "$work/picture.png" ] || fail "$1: a picture was written"
}

# Grid sizes: the arguments, then each line expected on stderr, all separated by '|'.
while IFS='|' read -ra fields; do
  arguments=${fields[0]}
  expected=("${fields[@]:1}")
  # shellcheck disable=SC2086
  snapshot $arguments
  expect_picture "grid '$arguments'"
  for line in "${expected[@]}"; do
    grep -qxF "emberlace: $line" "$work/err" || fail "grid '$arguments': no line '$line'"
  done
  [ "$(grep -c '^emberlace: grid' "$work/err")" = "${#expected[@]}" ] ||
    fail "grid '$arguments': other grid lines: $(grep '^emberlace: grid' "$work/err")"
done <<'CASES'
0 0|grid width '0' is not a positive whole number; using 512|grid height '0' is not a positive whole number; using 512
-5 7|grid width '-5' is not a positive whole number; using 512
abc 12|grid width 'abc' is not a positive whole number; using 512
1 1
CASES

# Bad X options and files that a library reports on: our one line is the only one on stderr,
# with control characters shown escaped, and the run ends with its status. (A field flame
# whose palette library is missing, and bytes that the file's encoding cannot convert, make
# libxml2 speak. llvmpipe
# holds no texture past 1 GiB, so a 16384 x 16384 window's float targets cannot be made.)
printf '<flame palette="0"><xform weight="1" coefs="0.5 0 0 0.5 0 0"/></flame>' >"$work/field.flame"
printf '<?xml version="1.0" encoding="Shift_JIS"?>\n<flame name="\x85\x20\xff\xfe"/>' \
  >"$work/encoding.flame"
escape=$(printf '\033')
# A display number no X server here answers on (another test or a developer's server may hold
# any fixed one).
absent_display=77
while [ -e "/tmp/.X11-unix/X$absent_display" ] || [ -e "/tmp/.X$absent_display-lock" ]; do
  absent_display=$((absent_display + 1))
done
while IFS='|' read -r environment arguments expected_status expected; do
  status=0
  rm -f "$work/picture.png"
  # shellcheck disable=SC2086
  (cd "$media" && env $environment "$binary" --snapshot "$work/picture.png" --frames 1 \
    $arguments 64 64 >"$work/out" 2>"$work/err" </dev/null) || status=$?
  [ "$status" = "$expected_status" ] || fail "'$arguments': exited $status, not $expected_status"
  lines=$(grep -vxF 'Varn hardware detected' "$work/err" || true)
  [ "$lines" = "$expected" ] || fail "'$arguments': stderr is not only '$expected': $lines"
done <<CASES
|-display :$absent_display|1|emberlace: failed to open display ':$absent_display'
|-display ${escape}[31m:$absent_display|1|emberlace: failed to open display '\\x1b[31m:$absent_display'
flam3_palettes=$work/none.xml|--load $work/field.flame|0|emberlace: '$work/field.flame': palette 0 is not available: the palette library $work/none.xml cannot be read; the viewer's palette is used
|--window 16384x16384|1|emberlace: cannot make a 16384x16384 render target for the window
|--load $work/encoding.flame|1|emberlace: '$work/encoding.flame': not XML: line 2: Couldn't find end of Start Tag flame line 2
CASES

# A huge grid is cut down with a message and the viewer goes on (its first frame takes a
# minute on a software renderer, so it is stopped once it is seen running).
(cd "$media" && exec "$binary" 99999 99999 >"$work/out" 2>"$work/err" </dev/null) &
viewer_pid=$!
for _ in $(seq 100); do grep -q 'grid height' "$work/err" && break; sleep 0.2; done
grep -qxF "emberlace: grid width 99999 is larger than the largest grid side here (4096); using 4096" \
  "$work/err" || fail "grid '99999 99999': no message"
# NOTE: its window shows once the grid is made; freeglut sets no _NET_WM_PID, so --pid lets
# any window pass, and this is the only viewer running.
timeout 240 xdotool search --sync --onlyvisible --pid "$viewer_pid" --name '^Emberlace' \
  >/dev/null || fail "grid '99999 99999': no window"
kill -0 "$viewer_pid" 2>/dev/null || fail "grid '99999 99999': the viewer died"
kill "$viewer_pid"
wait "$viewer_pid" 2>/dev/null || true
viewer_pid=""

# Shader files: an empty program fails to compile, fatally, through the runtime's report.
for shader in passthru update_ifs; do
  cp shaders/$shader.vesk "$work/$shader.vesk"
  : >"$media/shaders/$shader.vesk"
  snapshot 64 64
  expect_fatal "empty $shader.vesk" "Vesk error:"
  cp "$work/$shader.vesk" "$media/shaders/$shader.vesk"
done

# An unreadable shader file counts as missing. Root reads every file, so then the viewer runs
# as nobody, from copies it can reach: the binary, the X authority, the leak suppressions.
reader=("$binary")
if [ "$(id -u)" = 0 ]; then
  cp "$binary" "$work/emberlace"
  reader=(setpriv --reuid=nobody --regid=nogroup --clear-groups "$work/emberlace")
  if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$work/xauthority"
    export XAUTHORITY="$work/xauthority"
  fi
  if [[ "${LSAN_OPTIONS:-}" =~ (^|:)suppressions=([^:]*) ]]; then
    suppressions=${BASH_REMATCH[2]}
    cp "$suppressions" "$work/lsan.supp"
    export LSAN_OPTIONS="${LSAN_OPTIONS//$suppressions/$work/lsan.supp}"
  fi
  chmod -R a+rX "$work" && chmod a+rwx "$work"
fi
unreadable() {  # shader, expected stdout line
  chmod 000 "$media/shaders/$1.vesk"
  status=0
  (cd "$media" && "${reader[@]}" --snapshot "$work/picture.png" --frames 1 64 64 \
    >"$work/out" 2>"$work/err" </dev/null) || status=$?
  expect_fatal "unreadable $1.vesk" "$2"
  chmod 644 "$media/shaders/$1.vesk"
}
unreadable passthru "Unable to load 'shaders/passthru.vesk', exiting..."
grep -q "^file not found: .*passthru.vesk" "$work/out" || fail "unreadable passthru.vesk: no 'file not found'"
unreadable update_ifs "Vesk error:"

# Palette images: every palette replaced by one odd picture. A 0 x 0 picture is refused with
# libpng's reason on one line of ours and leaves the palette black; a 100000 x 1 one is wider
# than any texture, and the mipmap builder scales it down. The viewer draws on either way.
png() {  # file width height: an 8-bit RGB picture
  perl -MCompress::Zlib -e '
    my ($file, $w, $h) = @ARGV;
    sub chunk { my ($t, $d) = @_; pack("N", length $d) . $t . $d . pack("N", crc32($t . $d)) }
    my $row = "\0" . join("", map { pack("C3", $_ % 256, 100, 200) } 0 .. $w - 1);
    open my $f, ">:raw", $file or die;
    print $f "\x89PNG\r\n\x1a\n", chunk("IHDR", pack("NNC5", $w, $h, 8, 2, 0, 0, 0)),
      chunk("IDAT", compress($h ? $row x $h : "")), chunk("IEND", "");' "$@"
}
png "$work/empty.png" 0 0
png "$work/wide.png" 100000 1
palettes() { for palette in textures/*.png; do cp "$1" "$media/$palette"; done; }
palettes "$work/empty.png"
snapshot 64 64
expect_picture "palette 0 x 0"
grep -q '^emberlace: ".*": not a readable PNG: .*IHDR' "$work/err" ||
  fail "palette 0 x 0: no message naming the file"
palettes "$work/wide.png"
snapshot 64 64
expect_picture "palette 100000 x 1"
grep -q "libpng" "$work/err" && fail "palette 100000 x 1: $(grep libpng "$work/err")"
cp textures/*.png "$media/textures/"

# Window sizes: 1 x 1, then a height of 0 (X keeps 1), then a normal size draws again.
cd "$media"
start_viewer 64 64
settle "$work/start"
for size in "1 1" "300 0"; do
  # shellcheck disable=SC2086
  xdotool windowsize "$window" $size
  sleep 1
  kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer died at window size $size"
done
xdotool windowsize "$window" 400 300
for _ in $(seq 200); do
  [ "$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')" = 400x300 ] && break
  sleep 0.1
done
wait_for_light
settle "$work/restored"
press_and_settle "$work/restored" "$work/hidden" h
press q
wait_viewer
[ "$viewer_status" = 0 ] || fail "'q' exited $viewer_status after the resizes, not 0"
echo "bad input: ok"
