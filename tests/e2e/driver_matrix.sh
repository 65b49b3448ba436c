# The default snapshot on every GL implementation and capability set that these machines
# reach: Mesa's llvmpipe (the reference), softpipe, zink over the lavapipe Vulkan driver, and
# llvmpipe with the accelerated paths taken away (no compute shaders; GL 2.1 with only the
# EXT framebuffer objects) or the GL version capped. Each picture must match llvmpipe's within
# the tolerances below; without float textures the viewer must end with the required-extension
# message. Speed work cannot then break a path that these machines never take by default.
source "$(dirname "$0")/common.bash"

if [ -n "${ASAN_OPTIONS:-}" ]; then
  # The drivers are what differs here, not our memory safety; softpipe under the sanitizers
  # would take minutes.
  echo "driver matrix: runs in the normal build only"
  exit 0
fi

# Relative difference of two pictures over a region, both shrunk and blurred so that a point
# landing one pixel over does not count: the mean difference over the reference's mean level.
difference() {
  local reference=$1 picture=$2 region=$3 d m
  d=$(convert "$reference$region" -scale 25% -blur 0x1.5 \
    \( "$picture$region" -scale 25% -blur 0x1.5 \) -compose difference -composite \
    -format '%[fx:mean]' info:)
  m=$(convert "$reference$region" -scale 25% -blur 0x1.5 -format '%[fx:mean]' info:)
  awk -v d="$d" -v m="$m" 'BEGIN { print (m > 0 ? d / m : 1) }'
}

# The renderer that an environment gives, as GL names it.
renderer() {
  env "$@" glxinfo -B 2>/dev/null | sed -n 's/^OpenGL renderer string: //p'
}

# A small grid keeps softpipe to seconds; the picture is the same one on every driver.
snapshot() {
  local name=$1
  shift
  env "$@" timeout 240 "$binary" --snapshot "$work/$name.png" --frames 1 128 128 \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null
}

snapshot llvmpipe || fail "the llvmpipe snapshot failed"
[[ "$(renderer)" == llvmpipe* ]] || fail "the default driver is '$(renderer)', not llvmpipe"

# The panel's boxes are lines, which drivers rasterise a pixel apart: measured differences are
# up to 0.05 there (zink) and 0.002 over the flame (softpipe); a missing panel or a changed
# flame differs by about 1.
flameTolerance=0.05
panelTolerance=0.2
# Runs one entry: a name, the renderer it must give (a prefix), then its environment.
check() {
  local name=$1 expected=$2 actual flame panel
  shift 2
  actual=$(renderer "$@")
  [[ "$actual" == "$expected"* ]] || fail "$name: the renderer is '$actual', not $expected"
  snapshot "$name" "$@" || fail "$name: the snapshot failed"
  flame=$(difference "$work/llvmpipe.png" "$work/$name.png" '[512x1024+512+0]')
  panel=$(difference "$work/llvmpipe.png" "$work/$name.png" '[512x1024+0+0]')
  echo "driver matrix: $name ($actual): flame $flame, panel $panel"
  expect "$flame < $flameTolerance" "$name: the flame differs from llvmpipe's by $flame"
  expect "$panel < $panelTolerance" "$name: the panel differs from llvmpipe's by $panel"
}

check softpipe softpipe GALLIUM_DRIVER=softpipe
check zink zink LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=zink
check gl33 llvmpipe MESA_GL_VERSION_OVERRIDE=3.3COMPAT
check no_compute llvmpipe MESA_EXTENSION_OVERRIDE=-GL_ARB_compute_shader
check gl21_ext_fbo llvmpipe MESA_GL_VERSION_OVERRIDE=2.1 \
  "MESA_EXTENSION_OVERRIDE=-GL_ARB_compute_shader -GL_ARB_framebuffer_object"

# Without float textures there is nothing to iterate in: the viewer names what is missing.
status=0
MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_float \
  timeout 60 "$binary" --snapshot "$work/none.png" --frames 1 128 128 \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
[ "$status" = 255 ] || fail "without float textures the exit status is $status, not 255"
grep -q "^Error - required extensions were not supported: .*GL_NV_float_buffer" "$work/err" ||
  fail "without float textures there is no required-extension message"
[ ! -e "$work/none.png" ] || fail "without float textures a snapshot was written"
echo "driver matrix: ok"
