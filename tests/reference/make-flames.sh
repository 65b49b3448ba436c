#!/usr/bin/env bash
# Remakes the table of small flames in flames/ that compare.sh renders with the reference
# renderer and with ours: one per variation of our menu and a few mixtures and symmetries made
# by flam3-genome with fixed seeds, and flames written by hand, each testing one rule of the
# field (final transform, post maps, xaos, rotate and zoom, the older colour `symmetry`,
# library palettes with hue, density estimation on and off, opacity, tone). Every flame is
# 256x256 at quality 50. The outputs are kept in the repository; run this only to change them.
# usage: tests/reference/make-flames.sh
set -euo pipefail
cd "$(dirname "$0")/flames"
command -v flam3-genome >/dev/null ||
  { echo "make-flames: flam3-genome is not installed (package flam3-utils)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo '<flame size="256 256" quality="50"/>' >"$scratch/template.flam3"
echo '<flame size="256 256" quality="50" estimator_radius="0"/>' >"$scratch/template-de-off.flam3"

# name, seed, then the genome's settings (flam3-genome reads them from its environment:
# use_vars lists variation numbers, symmetry adds a symmetry group, flam27 writes the older
# form with the `symmetry` colour attribute). Both seeds are needed for the same output.
genome() {
  local name=$1 seed=$2
  shift 2
  env template="$scratch/template.flam3" seed="$seed" isaac_seed="emberlace-$seed" noedits=1 \
    "$@" flam3-genome >"$name.flam3"
}
genome genome-linear 1 use_vars=0
genome genome-sinusoidal 2 use_vars=1
genome genome-spherical 3 use_vars=2
genome genome-swirl 4 use_vars=3
genome genome-horseshoe 5 use_vars=4
genome genome-polar 6 use_vars=5
genome genome-handkerchief 7 use_vars=6
genome genome-heart 8 use_vars=7
genome genome-disc 23 use_vars=8
genome genome-spiral 10 use_vars=9
genome genome-hyperbolic 28 use_vars=10
genome genome-diamond 12 use_vars=11
genome genome-ex 13 use_vars=12
genome genome-julia 24 use_vars=13
genome genome-fisheye 15 use_vars=16
genome genome-cosine 16 use_vars=20
genome genome-mix-symmetry3 17 use_vars=0,2,3,13 symmetry=3
genome genome-mirror 34 use_vars=1,5 symmetry=-2
genome genome-old-symmetry 19 use_vars=2,4 flam27=1
genome genome-de-off 20 use_vars=0,8 template="$scratch/template-de-off.flam3"

# The hand-written flames share one palette: a ramp of saturated hues from red (0) through
# yellow, green and cyan to blue and magenta (1), so colour errors show in the mean hue.
ramp=$(awk 'BEGIN {
  for (k = 0; k < 256; k++) {
    h = 5 * k / 255; i = int(h); f = h - i; q = 1 - f
    r = (i == 0 || i == 5) ? 1 : (i == 1 ? q : (i == 4 ? f : 0))
    g = (i == 1 || i == 2) ? 1 : (i == 0 ? f : (i == 3 ? q : 0))
    b = (i == 3 || i == 4) ? 1 : (i == 2 ? f : 0)
    printf "%02X%02X%02X%s", 255 * r, 255 * g, 255 * b, (k % 8 == 7 ? "\n" : "")
  } }')
palette="<palette count=\"256\" format=\"RGB\">
$ramp
</palette>"

# name: the flame on stdin, its <flame> line without size and quality, which are added.
hand() {  # NAME [SIZE], SIZE "256 256" unless given
  sed "1s/^<flame /<flame size=\"${2:-256 256}\" quality=\"50\" /" >"$1.flam3"
}
# The Sierpinski triangle's three maps; many hand flames start from them.
sierpinski='
  <xform weight="1" color="0" linear="1" coefs="0.5 0 0 0.5 0 0"/>
  <xform weight="1" color="0.5" linear="1" coefs="0.5 0 0 0.5 0.5 0"/>
  <xform weight="1" color="1" linear="1" coefs="0.5 0 0 0.5 0 0.5"/>'
# A lopsided fern-like leaf, to see which way rotate, zoom and center move the picture.
leaf='
  <xform weight="0.7" color="0" linear="1" coefs="0.82 -0.04 0.04 0.82 0 0.32"/>
  <xform weight="0.12" color="0.5" linear="0.8" swirl="0.2" coefs="0.2 0.23 -0.26 0.22 0 0.32"/>
  <xform weight="0.12" color="1" linear="1" coefs="-0.15 0.26 0.28 0.24 0 0.12"/>
  <xform weight="0.06" color="0.8" linear="1" coefs="0 0 0 0.16 0 0"/>'

hand final <<FLAME
<flame center="0.8 0.8" scale="110">$sierpinski
  <finalxform color="0.6" color_speed="0.3" spherical="1" coefs="1 0 0 1 0.3 0.3"/>
  $palette
</flame>
FLAME

hand post <<FLAME
<flame center="0.1 0" scale="90">
  <xform weight="1" color="0" sinusoidal="1" coefs="0.6 0.2 -0.2 0.6 0.1 0" post="0.8 -0.6 0.6 0.8 0.3 0"/>
  <xform weight="1" color="0.6" linear="1" coefs="0.5 0 0 0.5 0 0.5" post="0 1 -1 0 0 0"/>
  <xform weight="0.5" color="1" linear="1" coefs="0.4 0 0 0.4 -0.5 -0.3" post="1 0 0.5 1 0 0.2"/>
  $palette
</flame>
FLAME

hand xaos <<FLAME
<flame center="0.5 0.5" scale="200">
  <xform weight="1" color="0" linear="1" coefs="0.5 0 0 0.5 0 0" chaos="0 1 1"/>
  <xform weight="1" color="0.5" linear="1" coefs="0.5 0 0 0.5 0.5 0" chaos="1 0.2 3"/>
  <xform weight="1" color="1" linear="1" coefs="0.5 0 0 0.5 0 0.5" chaos="1 1 0"/>
  $palette
</flame>
FLAME

hand rotate <<FLAME
<flame center="0 1.5" scale="70" rotate="30">$leaf
  $palette
</flame>
FLAME

hand zoom <<FLAME
<flame center="0.3 2" scale="70" zoom="1">$leaf
  $palette
</flame>
FLAME

hand rotate-zoom-center <<FLAME
<flame center="-0.2 1.2" scale="100" zoom="-0.5" rotate="-120">$leaf
  $palette
</flame>
FLAME

# The older colour attribute: symmetry s means colour speed (1 - s) / 2.
hand symmetry-attribute <<FLAME
<flame center="0.5 0.5" scale="200">
  <xform weight="1" color="0" symmetry="1" linear="1" coefs="0.5 0 0 0.5 0 0"/>
  <xform weight="1" color="0.5" symmetry="-1" linear="1" coefs="0.5 0 0 0.5 0.5 0"/>
  <xform weight="1" color="1" symmetry="0.6" linear="1" coefs="0.5 0 0 0.5 0 0.5"/>
  $palette
</flame>
FLAME

# Library palettes by number (package flam3-palette), with and without a hue turn.
hand palette-index-hue <<FLAME
<flame center="0 1.5" scale="70" palette="17" hue="0.3">$leaf
</flame>
FLAME

hand palette-index <<FLAME
<flame center="0.5 0.5" scale="200" palette="250">$sierpinski
</flame>
FLAME

# A sparse flame, where density estimation matters: the file's estimator on, off and other.
sparse='
  <xform weight="1" color="0" linear="0.5" julia="0.5" coefs="0.9 0.3 -0.3 0.9 0.2 0"/>
  <xform weight="0.3" color="1" spherical="1" coefs="0.6 0 0 0.6 0.5 0.4"/>'
hand density-estimation <<FLAME
<flame center="0.3 0.2" scale="120" estimator_radius="9" estimator_minimum="0" estimator_curve="0.4">$sparse
  $palette
</flame>
FLAME

hand density-estimation-off <<FLAME
<flame center="0.3 0.2" scale="120" estimator_radius="0">$sparse
  $palette
</flame>
FLAME

hand density-estimation-wide <<FLAME
<flame center="0.3 0.2" scale="120" estimator_radius="5" estimator_minimum="1" estimator_curve="0.7">$sparse
  $palette
</flame>
FLAME

hand opacity <<FLAME
<flame center="0.5 0.5" scale="200">
  <xform weight="1" color="0" opacity="0.5" linear="1" coefs="0.5 0 0 0.5 0 0"/>
  <xform weight="1" color="0.5" plotmode="off" linear="1" coefs="0.5 0 0 0.5 0.5 0"/>
  <xform weight="1" color="1" linear="1" coefs="0.5 0 0 0.5 0 0.5"/>
  $palette
</flame>
FLAME

hand tone <<FLAME
<flame center="0.5 0.5" scale="200" brightness="8" gamma="2.5" gamma_threshold="0.1" vibrancy="0.5" highlight_power="1" background="0.1 0.1 0.2">$sierpinski
  $palette
</flame>
FLAME

hand filter <<FLAME
<flame center="0.5 0.5" scale="200" filter="1.5" supersample="2">$sierpinski
  $palette
</flame>
FLAME

# Maps that shrink a segment by 0.8 toward either end: the field draws a thin line.
hand line <<FLAME
<flame center="0 0" scale="100">
  <xform weight="1" color="0" linear="1" coefs="0.8 0 0 0 0.2 0"/>
  <xform weight="1" color="1" linear="1" coefs="0.8 0 0 0 -0.2 0"/>
  $palette
</flame>
FLAME

# Three transforms that all take the palette's first colour, red: the picture is red.
three_red='
  <xform weight="1" color="0" swirl="1" coefs="0.6 0.3 -0.3 0.6 0.5 0"/>
  <xform weight="1" color="0" swirl="1" coefs="0.6 -0.3 0.3 0.6 -0.5 0"/>
  <xform weight="1" color="0" swirl="1" coefs="0.5 0 0 0.5 0 0.7"/>'
hand three-red <<FLAME
<flame center="0 0" scale="60">$three_red
  $palette
</flame>
FLAME

# The same in pictures of other shapes, moved off centre: each is drawn at its own size, its
# tighter side filled at the file's scale.
for shape in "wide-picture:384 192:0.2 0.1" "tall-picture:160 320:-0.1 0.2"; do
  IFS=: read -r name size center <<<"$shape"
  hand "$name" "$size" <<FLAME
<flame center="$center" scale="60">$three_red
  $palette
</flame>
FLAME
done

# One variation for every transform, equal weights and the colours of their places.
hand plain-heart <<FLAME
<flame center="0 0" scale="80">
  <xform weight="1" heart="1" coefs="0.5 0.3 -0.3 0.5 0.7 0"/>
  <xform weight="1" heart="1" coefs="0.4 -0.4 0.4 0.4 -0.6 0.2"/>
  <xform weight="1" heart="1" coefs="-0.6 0 0 0.6 0 -0.8"/>
  $palette
</flame>
FLAME
