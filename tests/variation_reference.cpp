// The CPU reference of the field's variations (see variation_reference.h).
#include "variation_reference.h"

#include <algorithm>
#include <cmath>

namespace varref {

namespace {

constexpr double pi = 3.14159265358979323846;
// Added to divisors that could reach zero, so that they stay positive. In waves, a map with c = 0
// divides y by 1e-10 rather than by 0.
constexpr double eps = 1e-10;

// The % operator keeps the sign of its left operand, so size is added before the second remainder:
// with size 256, -3 becomes 253. Size must be positive.
int wrap(long value, int size) { return static_cast<int>(((value % size) + size) % size); }

// What one evaluation sees: the point, its radius and angles, the weight, parameters, map.
struct In {
  // theta is measured from the y axis (atan2(x, y)) and phi from the x axis (atan2(y, x)). A
  // formula that turns theta back into a direction therefore pairs x with its sine, one that uses
  // phi pairs x with its cosine.
  double x, y, r2, r, theta, phi, w;
  const Context& context;
  std::string name;

  // Needs r > 0. At the origin this is 0 / 0 and gives NaN, although theta itself is set to 0
  // there.
  double sinTheta() const { return x / r; }
  double cosTheta() const { return y / r; }
  // Each call advances the stream that the context points to, so the number and order of calls are
  // part of a formula's result. The formulas take one draw per initialiser or statement, because
  // C++ leaves the evaluation order of two draws inside one expression open. The context needs a
  // stream for the formulas that draw.
  double psi() const { return context.random->next(); }
  // Joins the variation's name and the suffix: in blob, "low" looks up "blob_low". A value set in
  // the context wins over the default declared in the table.
  double param(const char* suffix) const {
    const std::string key = name + "_" + suffix;
    auto set = context.parameters.find(key);
    if (set != context.parameters.end()) return set->second;
    for (const Parameter& p : parametersOf(name))
      if (key == p.name) return p.defaultValue;
    // A suffix that the table does not declare reads as 0 without any error, so a misspelt suffix
    // shows only in the numbers.
    return 0;
  }
};

Point scaled(double k, Point p) { return Point{k * p.x, k * p.y}; }
// The result takes the sign of u: fmodC(-1, 3) is -1, where a modulus built on floor gives 2.
// Formulas with negative angles depend on this.
double fmodC(double u, double m) { return std::fmod(u, m); }
double log10Of(double u) { return std::log10(u); }

// Squeezes the angle a towards the nearest of count evenly spaced directions, leaving a gap of
// width angle between neighbours. With count 2 and angle pi/2, a = pi/4 gives k = 0 and pi/8,
// while a = pi gives k = 1 and stays at pi. Nothing divides by count, so a count of 0 leaves a as
// it was.
Point wedgeTurn(double rho, double a, double count, double angle) {
  const double k = std::floor((count * a + pi) / (2 * pi));
  const double turned = a * (1 - angle * count / (2 * pi)) + k * angle;
  return Point{rho * std::cos(turned), rho * std::sin(turned)};
}

// Brings u into the range -m to m in steps of 2m; values already inside pass through. With m = 2,
// 5 becomes -2 + fmod(7, 4) = 1 and -5 becomes 2 - 3 = -1. Adding or subtracting m first keeps the
// dividend positive, so the sign rule of fmodC does not matter.
double wrapped(double u, double m) {
  if (u > m) return -m + fmodC(u + m, 2 * m);
  if (u < -m) return m - fmodC(m - u, 2 * m);
  return u;
}

// Odd in u except at zero: with gap 4 and inside 0.5, u = 3 gives 5 - 1.5 = 3.5 and u = -3 gives
// -3.5. Zero belongs to the negative side and lands on -gap. With gap and inside both 0 the value
// comes back unchanged.
double separated(double u, double gap, double inside) {
  const double s = std::sqrt(u * u + gap * gap);
  return u > 0 ? s - u * inside : -(s + u * inside);
}

using Formula = Point (*)(const In& v);

// Parameter names carry the variation's name and an underscore in front, because param() builds
// its key that way. The formula is a plain function pointer, so its lambda can capture nothing and
// gets all its input through In; it also applies the weight itself, since contribution() returns
// its result untouched.
struct Entry {
  const char* name;
  std::vector<Parameter> parameters;
  Formula formula;
};

// Built at the first call and unchanged afterwards, so the pointers and references that find() and
// parametersOf() hand out stay valid. The order of the entries is the order variationNames()
// reports.
const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {"bent",
       {},
       [](const In& v) {
         // Negative x is doubled and negative y halved: (-1, -1) goes to (-2, -0.5) at weight 1.
         return scaled(v.w, {v.x >= 0 ? v.x : 2 * v.x, v.y >= 0 ? v.y : v.y / 2});
       }},
      {"waves",
       {},
       [](const In& v) {
         const Context& c = v.context;
         return scaled(v.w, {v.x + c.b * std::sin(v.y / (c.c * c.c + eps)),
                             v.y + c.e * std::sin(v.x / (c.f * c.f + eps))});
       }},
      {"popcorn",
       {},
       [](const In& v) {
         const Context& c = v.context;
         return scaled(v.w, {v.x + c.c * std::sin(std::tan(3 * v.y)),
                             v.y + c.f * std::sin(std::tan(3 * v.x))});
       }},
      {"exponential",
       {},
       [](const In& v) {
         const double e = v.w * std::exp(v.x - 1);
         return Point{e * std::cos(pi * v.y), e * std::sin(pi * v.y)};
       }},
      {"power",
       {},
       [](const In& v) {
         // The direction comes out swapped: x receives the cosine of theta, which is y / r. The
         // entries rings and fan do the same, while rings2 and fan2 give the sine to x.
         const double rho = std::pow(v.r, v.sinTheta());
         return scaled(v.w * rho, {v.cosTheta(), v.sinTheta()});
       }},
      {"rings",
       {},
       [](const In& v) {
         // r + k is positive, so the remainder less k lies between -k and k. With c = 1 and r =
         // 2.5, k is 1 and rho is fmod(3.5, 2) - 1 = 0.5; the last term vanishes.
         const double k = v.context.c * v.context.c + eps;
         const double rho = fmodC(v.r + k, 2 * k) - k + v.r * (1 - k);
         return scaled(v.w * rho, {v.cosTheta(), v.sinTheta()});
       }},
      {"fan",
       {},
       [](const In& v) {
         const double t = pi * (v.context.c * v.context.c + eps);
         // A negative theta + f leaves a remainder of zero or less, so such angles take the second
         // branch and turn by plus half a blade.
         const double a =
             fmodC(v.theta + v.context.f, t) > t / 2 ? v.theta - t / 2 : v.theta + t / 2;
         return scaled(v.w * v.r, {std::cos(a), std::sin(a)});
       }},
      {"blob",
       {{"blob_low", 0}, {"blob_high", 1}, {"blob_waves", 1}},
       [](const In& v) {
         const double low = v.param("low"), high = v.param("high");
         // The sine term runs from 0 to 1, so the radius is multiplied by a factor between low and
         // high. At theta = 0 the factor is halfway between them.
         const double rho =
             v.r * (low + (high - low) * (0.5 + 0.5 * std::sin(v.param("waves") * v.theta)));
         return scaled(v.w * rho, {v.sinTheta(), v.cosTheta()});
       }},
      {"pdj",
       {{"pdj_a", 0}, {"pdj_b", 0}, {"pdj_c", 0}, {"pdj_d", 0}},
       [](const In& v) {
         // With all four parameters at their default of 0, both parts are sin 0 - cos 0, so every
         // finite point lands on (-1, -1) times the weight.
         return scaled(v.w, {std::sin(v.param("a") * v.y) - std::cos(v.param("b") * v.x),
                             std::sin(v.param("c") * v.x) - std::cos(v.param("d") * v.y)});
       }},
      {"fan2",
       {{"fan2_x", 0}, {"fan2_y", 0}},
       [](const In& v) {
         const double d = pi * (v.param("x") * v.param("x") + eps);
         const double u = v.theta + v.param("y");
         // Written out, this is the remainder with the sign of u, the same rule as fmodC in fan.
         const double t = u - d * std::trunc(u / d);
         const double a = t > d / 2 ? v.theta - d / 2 : v.theta + d / 2;
         return scaled(v.w * v.r, {std::sin(a), std::cos(a)});
       }},
      {"rings2",
       {{"rings2_val", 0}},
       [](const In& v) {
         const double k = v.param("val") * v.param("val") + eps;
         // For equal k this is the radius of rings: subtracting 2k times the truncated quotient is
         // the remainder of r + k, less k. Only the order of sine and cosine below differs.
         const double rho = v.r - 2 * k * std::trunc((v.r + k) / (2 * k)) + v.r * (1 - k);
         return scaled(v.w * rho, {v.sinTheta(), v.cosTheta()});
       }},
      {"eyefish",
       {},
       [](const In& v) {
         // The new radius is 2r / (r + 1) times the weight: the unit circle keeps its size at
         // weight 1, and far points approach radius 2.
         return scaled(v.w * 2 / (v.r + 1), {v.x, v.y});
       }},
      {"bubble",
       {},
       [](const In& v) {
         // The radius r / (r2 / 4 + 1) peaks at 1 for r = 2, so the whole plane lands within a
         // disc whose radius is the weight.
         return scaled(v.w / (v.r2 / 4 + 1), {v.x, v.y});
       }},
      {"cylinder",
       {},
       [](const In& v) {
         return scaled(v.w, {std::sin(v.x), v.y});
       }},
      {"perspective",
       {{"perspective_angle", 0}, {"perspective_dist", 0}},
       [](const In& v) {
         // The angle parameter counts quarter turns: 1 means pi/2. At angle 0 with a nonzero dist,
         // t is 1 / d and the point comes back unchanged apart from the weight.
         const double b = v.param("angle") * pi / 2, d = v.param("dist");
         const double t = 1 / (d - v.y * std::sin(b));
         return scaled(v.w, {d * v.x * t, d * std::cos(b) * v.y * t});
       }},
      {"noise",
       {},
       [](const In& v) {
         const double angle = v.psi(), size = v.psi();
         return scaled(v.w * size,
                       {v.x * std::cos(2 * pi * angle), v.y * std::sin(2 * pi * angle)});
       }},
      {"julian",
       {{"julian_power", 1}, {"julian_dist", 1}},
       [](const In& v) {
         const double p = v.param("power");
         // Picks one of the |p| branches of the root at random; a draw is below 1, so for a whole
         // p the index runs from 0 to |p| - 1. With power 2 and dist 1, (4, 0) gets radius
         // 16^(1/4) = 2 and angle 0 or pi, hence (2, 0) or (-2, 0). The power must not be 0.
         const double k = std::trunc(std::fabs(p) * v.psi());
         const double a = (v.phi + 2 * pi * k) / p;
         return scaled(v.w * std::pow(v.r2, v.param("dist") / (2 * p)), {std::cos(a), std::sin(a)});
       }},
      {"juliascope",
       {{"juliascope_power", 1}, {"juliascope_dist", 1}},
       [](const In& v) {
         const double p = v.param("power");
         const double k = std::trunc(std::fabs(p) * v.psi());
         // Odd branches use the mirrored angle. With power 2 and phi = pi/2, branch 0 gives pi/4
         // and branch 1 gives (2 pi - pi/2) / 2 = 3 pi/4, where julian would give 5 pi/4.
         const bool even = std::fmod(k, 2.0) == 0;
         const double a = (2 * pi * k + (even ? v.phi : -v.phi)) / p;
         return scaled(v.w * std::pow(v.r2, v.param("dist") / (2 * p)), {std::cos(a), std::sin(a)});
       }},
      {"blur",
       {},
       [](const In& v) {
         // The incoming point is ignored. The radius is drawn evenly and not corrected for area,
         // so the points crowd towards the centre.
         const double angle = v.psi(), size = v.psi();
         return scaled(v.w * size, {std::cos(2 * pi * angle), std::sin(2 * pi * angle)});
       }},
      {"gaussian_blur",
       {},
       [](const In& v) {
         const double angle = v.psi();
         // Four draws less 2 give a sum around 0 between -2 and 2, close to a bell curve. The
         // angle is drawn before these four; pre_blur draws it after them, so the two are not
         // interchangeable on the same stream.
         double g = -2;
         for (int i = 0; i < 4; ++i) g += v.psi();
         return scaled(v.w * g, {std::cos(2 * pi * angle), std::sin(2 * pi * angle)});
       }},
      {"radial_blur",
       {{"radial_blur_angle", 0}},
       [](const In& v) {
         // The angle parameter blends two motions: at 0, s is 0 and z is 1, and the result is g
         // times the point, a pure zoom; at 1 the zoom part fades and the point turns by g
         // radians, less its own position. The weight enters through g only.
         const double b = v.param("angle") * pi / 2, s = std::sin(b), z = std::cos(b);
         double g = -2;
         for (int i = 0; i < 4; ++i) g += v.psi();
         g *= v.w;
         return Point{v.r * std::cos(v.phi + s * g) + (z * g - 1) * v.x,
                      v.r * std::sin(v.phi + s * g) + (z * g - 1) * v.y};
       }},
      {"pie",
       {{"pie_slices", 6}, {"pie_rotation", 0}, {"pie_thickness", 0.5}},
       [](const In& v) {
         const double n = v.param("slices");
         // Rounds to the nearest slice. With 6 slices k runs from 0 to 6; 0 and 6 each come up
         // half as often as the others, but they are the same slice one full turn apart, so the
         // slices stay equally likely. The draws go slice, place within the slice, radius.
         const double k = std::trunc(v.psi() * n + 0.5);
         const double a = v.param("rotation") + 2 * pi * (k + v.psi() * v.param("thickness")) / n;
         return scaled(v.w * v.psi(), {std::cos(a), std::sin(a)});
       }},
      {"ngon",
       {{"ngon_sides", 5}, {"ngon_power", 3}, {"ngon_circle", 1}, {"ngon_corners", 2}},
       [](const In& v) {
         const double q = std::pow(v.r2, v.param("power") / 2);
         const double b = 2 * pi / v.param("sides");
         // Folds phi to its distance from the nearest of the evenly spaced directions, between
         // -b/2 and b/2. With 5 sides b is 72 degrees: -30 becomes 42 after the floor step, which
         // is over 36, and so -30 again.
         double t = v.phi - b * std::floor(v.phi / b);
         if (t > b / 2) t -= b;
         const double k =
             (v.param("corners") * (1 / (std::cos(t) + eps) - 1) + v.param("circle")) / (q + eps);
         return scaled(v.w * k, {v.x, v.y});
       }},
      {"curl",
       {{"curl_c1", 1}, {"curl_c2", 0}},
       [](const In& v) {
         const double c1 = v.param("c1"), c2 = v.param("c2");
         // Real and imaginary part of 1 + c1 z + c2 z^2 for z = x + iy. The return line divides z
         // by it, multiplying by the conjugate over the squared length. With both parameters 0
         // only the weight is left.
         const double re = 1 + c1 * v.x + c2 * (v.x * v.x - v.y * v.y);
         const double im = c1 * v.y + 2 * c2 * v.x * v.y;
         const double s = v.w / (re * re + im * im);
         return Point{s * (v.x * re + v.y * im), s * (v.y * re - v.x * im)};
       }},
      {"rectangles",
       {{"rectangles_x", 1}, {"rectangles_y", 1}},
       [](const In& v) {
         const double sx = v.param("x"), sy = v.param("y");
         // Mirrors the coordinate within its cell: with size 1, 0.2 becomes 0.8 and 2.3 becomes
         // 2.7. A size of 0 keeps the coordinate, which also avoids dividing by it.
         return scaled(v.w, {sx == 0 ? v.x : (2 * std::floor(v.x / sx) + 1) * sx - v.x,
                             sy == 0 ? v.y : (2 * std::floor(v.y / sy) + 1) * sy - v.y});
       }},
      {"arch",
       {},
       [](const In& v) {
         // The weight scales the random angle as well as the result, so changing it alters the
         // shape and not only the size.
         const double a = v.psi() * v.w * pi;
         const double s = std::sin(a);
         return scaled(v.w, {s, s * s / std::cos(a)});
       }},
      {"tangent",
       {},
       [](const In& v) {
         return scaled(v.w, {std::sin(v.x) / std::cos(v.y), std::tan(v.y)});
       }},
      {"square",
       {},
       [](const In& v) {
         const double u = v.psi(), t = v.psi();
         return scaled(v.w, {u - 0.5, t - 0.5});
       }},
      {"rays",
       {},
       [](const In& v) {
         const double a = v.w * v.psi() * pi;
         // The weight enters the angle and then twice more here. eps keeps the division finite at
         // the origin.
         const double t = v.w * std::tan(a) * v.w / (v.r2 + eps);
         return Point{t * std::cos(v.x), t * std::sin(v.y)};
       }},
      {"blade",
       {},
       [](const In& v) {
         const double rho = v.psi() * v.w * v.r;
         return scaled(v.w * v.x, {std::cos(rho) + std::sin(rho), std::cos(rho) - std::sin(rho)});
       }},
      {"secant2",
       {},
       [](const In& v) {
         const double c = std::cos(v.w * v.r);
         // Each branch is shifted so that it starts at 0: cosines of 1 and -1 both give 0, and 0.5
         // gives 1.
         return scaled(v.w, {v.x, c < 0 ? 1 / c + 1 : 1 / c - 1});
       }},
      {"twintrian",
       {},
       [](const In& v) {
         const double rho = v.psi() * v.w * v.r;
         double d = log10Of(std::sin(rho) * std::sin(rho)) + std::cos(rho);
         // When rho is 0 the logarithm is minus infinity, and an infinite radius gives NaN; both
         // are replaced by -30 so that the sum stays finite.
         if (std::isnan(d) || std::fabs(d) > 1e10) d = -30;
         return scaled(v.w * v.x, {d, d - pi * std::sin(rho)});
       }},
      {"cross",
       {},
       [](const In& v) {
         const double s = v.x * v.x - v.y * v.y;
         // Away from the diagonals the factor is close to 1 / |s|. On them s is 0, and eps limits
         // the factor to 1e5.
         return scaled(v.w * std::sqrt(1 / (s * s + eps)), {v.x, v.y});
       }},
      {"disc2",
       {{"disc2_rot", 0}, {"disc2_twist", 0}},
       [](const In& v) {
         const double twist = v.param("twist");
         double s = std::sin(twist), c = std::cos(twist) - 1;
         // Past a full turn in either direction the offsets are also scaled. The factor is 1 at
         // the limit itself, so the result does not jump there; a twist of 2 pi + 1 doubles them.
         if (twist > 2 * pi) s *= 1 + twist - 2 * pi, c *= 1 + twist - 2 * pi;
         if (twist < -2 * pi) s *= 1 + twist + 2 * pi, c *= 1 + twist + 2 * pi;
         const double t = pi * v.param("rot") * (v.x + v.y);
         const double rho = v.w * v.theta / pi;
         return Point{rho * (std::sin(t) + c), rho * (std::cos(t) + s)};
       }},
      {"super_shape",
       {{"super_shape_rnd", 0},
        {"super_shape_m", 0},
        {"super_shape_n1", 1},
        {"super_shape_n2", 1},
        {"super_shape_n3", 1},
        {"super_shape_holes", 0}},
       [](const In& v) {
         // Clamped so that the mix below stays between the radius (0) and a random number (1).
         const double share = std::clamp(v.param("rnd"), 0.0, 1.0);
         const double tau = v.param("m") / 4 * v.phi + pi / 4;
         const double t = std::pow(std::fabs(std::cos(tau)), v.param("n2")) +
                          std::pow(std::fabs(std::sin(tau)), v.param("n3"));
         // Drawn even when the share is 0, so the stream advances by one whatever the parameters.
         const double psi = v.psi();
         // The final division by r reduces (x, y) to a direction, leaving rho as the length. With
         // the defaults tau is pi/4, t is the square root of 2, and the point shrinks by about
         // 0.707. n1 must not be 0.
         const double rho = v.w * ((share * psi + (1 - share) * v.r) - v.param("holes")) *
                            std::pow(t, -1 / v.param("n1")) / v.r;
         return scaled(rho, {v.x, v.y});
       }},
      {"flower",
       {{"flower_petals", 0}, {"flower_holes", 0}},
       [](const In& v) {
         const double rho =
             v.w * (v.psi() - v.param("holes")) * std::cos(v.param("petals") * v.phi) / v.r;
         return scaled(rho, {v.x, v.y});
       }},
      {"conic",
       {{"conic_eccentricity", 1}, {"conic_holes", 0}},
       [](const In& v) {
         const double e = v.param("eccentricity");
         // v.x / v.r is the cosine of phi, which makes this the polar equation of a conic. The
         // last division by r turns (x, y) into a unit direction.
         const double rho = v.w * (v.psi() - v.param("holes")) * e / (1 + e * v.x / v.r) / v.r;
         return scaled(rho, {v.x, v.y});
       }},
      {"parabola",
       {{"parabola_height", 0}, {"parabola_width", 0}},
       [](const In& v) {
         const double s = std::sin(v.r);
         // The first draw belongs to x and the second to y; swapping them would change the result
         // for a given stream.
         const double u = v.psi(), t = v.psi();
         return Point{v.param("height") * v.w * s * s * u,
                      v.param("width") * v.w * std::cos(v.r) * t};
       }},
      {"bent2",
       {{"bent2_x", 1}, {"bent2_y", 1}},
       [](const In& v) {
         return scaled(v.w,
                       {v.x < 0 ? v.x * v.param("x") : v.x, v.y < 0 ? v.y * v.param("y") : v.y});
       }},
      {"bipolar",
       {{"bipolar_shift", 0}},
       [](const In& v) {
         // t + 2x and t - 2x are the squared distances to (-1, 0) and (1, 0), so the logarithm
         // below compares the two distances.
         const double t = v.r2 + 1;
         double y = 0.5 * std::atan2(2 * v.y, v.r2 - 1) - pi / 2 * v.param("shift");
         // The shift can push y out of its half-turn range, so it is wrapped back by multiples of
         // pi: -0.75 pi becomes pi/2 - fmod(1.25 pi, pi) = 0.25 pi. The factor 2 / pi then maps
         // the range to -1..1.
         if (y > pi / 2)
           y = -pi / 2 + fmodC(y + pi / 2, pi);
         else if (y < -pi / 2)
           y = pi / 2 - fmodC(pi / 2 - y, pi);
         return scaled(v.w, {std::log((t + 2 * v.x) / (t - 2 * v.x)) / (2 * pi), 2 / pi * y});
       }},
      {"boarders",
       {},
       [](const In& v) {
         // Takes the nearest lattice point; in the default rounding mode halves go to the even
         // neighbour, so 0.5 gives 0 and 1.5 gives 2.
         const double x0 = std::nearbyint(v.x), y0 = std::nearbyint(v.y);
         const double u = v.x - x0, t = v.y - y0;
         Point moved{u / 2 + x0, t / 2 + y0};
         // One draw in four keeps the point pulled halfway to the lattice point; the others push
         // it outwards by a quarter cell.
         if (v.psi() < 0.75) {
           // The larger offset chooses the side and is the divisor, so the sideways shift is at
           // most 0.25. For (0.4, 0.1), the halved point (0.2, 0.05) moves by (0.25, 0.0625) to
           // (0.45, 0.1125).
           if (std::fabs(u) >= std::fabs(t)) {
             const double side = u >= 0 ? 0.25 : -0.25;
             moved = {moved.x + side, moved.y + side * t / u};
           } else {
             const double side = t >= 0 ? 0.25 : -0.25;
             moved = {moved.x + side * u / t, moved.y + side};
           }
         }
         return scaled(v.w, moved);
       }},
      {"butterfly",
       {},
       [](const In& v) {
         const double rho = v.w * 4 / std::sqrt(3 * pi) *
                            std::sqrt(std::fabs(v.x * v.y) / (eps + v.x * v.x + 4 * v.y * v.y));
         return Point{rho * v.x, rho * 2 * v.y};
       }},
      {"cell",
       {{"cell_size", 1}},
       [](const In& v) {
         const double s = v.param("size");
         double i = std::floor(v.x * (1 / s)), j = std::floor(v.y * (1 / s));
         const double dx = v.x - i * s, dy = v.y - j * s;
         // Spreads the cells apart: columns 0, 1, 2 go to 0, 2, 4, and columns -1, -2 go to 1, 3,
         // so both halves interleave without overlap. With size 1, x = 2.3 becomes 4.3 and x =
         // -0.7 becomes 1.3. Rows follow the same rule before y is negated.
         i = i >= 0 ? 2 * i : -(2 * i + 1);
         j = j >= 0 ? 2 * j : -(2 * j + 1);
         return Point{v.w * (dx + i * s), -v.w * (dy + j * s)};
       }},
      {"cpow",
       {{"cpow_r", 1}, {"cpow_i", 0}, {"cpow_power", 1}},
       [](const In& v) {
         const double p = v.param("power"), cr = v.param("r") / p, ci = v.param("i") / p;
         const double l = 0.5 * std::log(v.r2);
         // The complex power z^((r + i * i_param) / power), worked out through log z = l + i phi:
         // a is the imaginary part of the product and the exponent in m the real part. The draw
         // adds a random branch of the root. With r = 1, i = 0 and power 1 only the weight
         // remains.
         const double a = cr * v.phi + ci * l + 2 * pi / p * std::floor(p * v.psi());
         const double m = v.w * std::exp(cr * l - ci * v.phi);
         return Point{m * std::cos(a), m * std::sin(a)};
       }},
      {"curve",
       {{"curve_xamp", 0}, {"curve_yamp", 0}, {"curve_xlength", 1}, {"curve_ylength", 1}},
       [](const In& v) {
         // The squared length has a floor, so a length of 0 does not divide by zero: the bump then
         // shrinks to the line y = 0 itself.
         const double lx = std::max(v.param("xlength") * v.param("xlength"), 1e-20);
         const double ly = std::max(v.param("ylength") * v.param("ylength"), 1e-20);
         return scaled(v.w, {v.x + v.param("xamp") * std::exp(-v.y * v.y / lx),
                             v.y + v.param("yamp") * std::exp(-v.x * v.x / ly)});
       }},
      {"edisc",
       {},
       [](const In& v) {
         const double t = v.r2 + 1;
         // Half the sum of the distances to (-1, 0) and (1, 0). It is at least 1 and at least |x|
         // up to rounding.
         const double m = (std::sqrt(t + 2 * v.x) + std::sqrt(t - 2 * v.x)) / 2;
         const double a1 = std::log(m + std::sqrt(m - 1)), a2 = -std::acos(v.x / m);
         const double s = v.y > 0 ? -std::sin(a1) : std::sin(a1);
         const double w = v.w / 11.57034632;
         return Point{w * std::cosh(a2) * std::cos(a1), w * std::sinh(a2) * s};
       }},
      {"elliptic",
       {},
       [](const In& v) {
         const double t = v.r2 + 1;
         const double m = 0.5 * (std::sqrt(t + 2 * v.x) + std::sqrt(t - 2 * v.x));
         const double a = v.x / m;
         // Rounding can bring these differences slightly below zero, where the root would be NaN;
         // they count as 0 instead.
         const double b = 1 - a * a >= 0 ? std::sqrt(1 - a * a) : 0;
         const double q = m - 1 >= 0 ? std::sqrt(m - 1) : 0;
         const double w = v.w / (pi / 2);
         const double l = w * std::log(m + q);
         return Point{w * std::atan2(a, b), v.y > 0 ? l : -l};
       }},
      {"escher",
       {{"escher_beta", 0}},
       [](const In& v) {
         const double beta = v.param("beta");
         // A complex power with exponent c + id, in the same form as cpow. At beta 0, c is 1 and d
         // is 0, which leaves the point times the weight.
         const double c = 0.5 * (1 + std::cos(beta)), d = 0.5 * std::sin(beta);
         const double l = 0.5 * std::log(v.r2);
         const double m = v.w * std::exp(c * l - d * v.phi), n = c * v.phi + d * l;
         return Point{m * std::cos(n), m * std::sin(n)};
       }},
      {"foci",
       {},
       [](const In& v) {
         // f equals exp(-x) / 2, so e + f is cosh x and e - f is sinh x from a single call of exp.
         const double e = std::exp(v.x) / 2, f = 0.25 / e;
         const double t = v.w / (e + f - std::cos(v.y));
         return Point{t * (e - f), t * std::sin(v.y)};
       }},
      {"lazysusan",
       {{"lazysusan_spin", 0},
        {"lazysusan_space", 0},
        {"lazysusan_twist", 0},
        {"lazysusan_x", 0},
        {"lazysusan_y", 0}},
       [](const In& v) {
         const double lx = v.param("x"), ly = v.param("y");
         // The centre lies at (x, -y) of the parameters, hence the opposite signs here and when it
         // is added back.
         const double x = v.x - lx, y = v.y + ly;
         const double rho = std::sqrt(x * x + y * y);
         // The weight doubles as the radius of the disc. Inside, the twist grows from 0 at the rim
         // to its largest at the centre; outside, the point moves away by space: rho = 2 with
         // space 1 and weight 1 gives factor 1.5, radius 3.
         if (rho < v.w) {
           const double a = std::atan2(y, x) + v.param("spin") + v.param("twist") * (v.w - rho);
           return Point{v.w * rho * std::cos(a) + lx, v.w * rho * std::sin(a) - ly};
         }
         const double s = v.w * (1 + v.param("space") / rho);
         return Point{s * x + lx, s * y - ly};
       }},
      {"loonie",
       {},
       [](const In& v) {
         // Inside the circle of radius w the new radius is sqrt(w^2 - r^2), times the weight, so
         // centre and rim trade places: at weight 1, 0.6 becomes 0.8.
         if (v.r2 < v.w * v.w) return scaled(v.w * std::sqrt(v.w * v.w / v.r2 - 1), {v.x, v.y});
         return scaled(v.w, {v.x, v.y});
       }},
      {"pre_blur",
       {},
       [](const In& v) {
         double g = -2;
         for (int i = 0; i < 4; ++i) g += v.psi();
         g *= v.w;
         const double a = 2 * pi * v.psi();
         // The weight sets only the spread of the offset; the point itself is not scaled, so
         // weight 0 returns it unchanged.
         return Point{v.x + g * std::cos(a), v.y + g * std::sin(a)};
       }},
      {"modulus",
       {{"modulus_x", 0}, {"modulus_y", 0}},
       [](const In& v) {
         return scaled(v.w, {wrapped(v.x, v.param("x")), wrapped(v.y, v.param("y"))});
       }},
      {"oscilloscope",
       {{"oscilloscope_separation", 1},
        {"oscilloscope_frequency", pi},
        {"oscilloscope_amplitude", 1},
        {"oscilloscope_damping", 0}},
       [](const In& v) {
         const double omega = 2 * pi * v.param("frequency"), damping = v.param("damping");
         const double wave = v.param("amplitude") * std::cos(omega * v.x);
         // With no damping the exponential would be 1 and is skipped. Points with |y| up to t are
         // flipped: with the defaults t is 2 at x = 0, so y = 1.5 becomes -1.5 and y = 3 stays.
         const double t = (damping == 0 ? wave : std::exp(-std::fabs(v.x) * damping) * wave) +
                          v.param("separation");
         return scaled(v.w, {v.x, std::fabs(v.y) <= t ? -v.y : v.y});
       }},
      {"polar2",
       {},
       [](const In& v) {
         return scaled(v.w / pi, {v.theta, 0.5 * std::log(v.r2)});
       }},
      {"popcorn2",
       {{"popcorn2_x", 0}, {"popcorn2_y", 0}, {"popcorn2_c", 0}},
       [](const In& v) {
         const double c = v.param("c");
         return scaled(v.w, {v.x + v.param("x") * std::sin(std::tan(c * v.y)),
                             v.y + v.param("y") * std::sin(std::tan(c * v.x))});
       }},
      {"scry",
       {},
       [](const In& v) {
         // The weight acts only through the divisor: at weight 0 the term 1 / eps is huge and the
         // result practically vanishes. At r = 1 and weight 1 the length is 1/2.
         return scaled(1 / (v.r * (v.r2 + 1 / (v.w + eps))), {v.x, v.y});
       }},
      {"separation",
       {{"separation_x", 0},
        {"separation_xinside", 0},
        {"separation_y", 0},
        {"separation_yinside", 0}},
       [](const In& v) {
         return scaled(v.w, {separated(v.x, v.param("x"), v.param("xinside")),
                             separated(v.y, v.param("y"), v.param("yinside"))});
       }},
      {"split",
       {{"split_xsize", 0}, {"split_ysize", 0}},
       [](const In& v) {
         // Each coordinate's sign depends on the other one: ysize sets the bands in y that flip x,
         // xsize the bands in x that flip y. At size 0 the cosine is 1 and nothing flips.
         return scaled(v.w, {std::cos(pi * v.y * v.param("ysize")) >= 0 ? v.x : -v.x,
                             std::cos(pi * v.x * v.param("xsize")) >= 0 ? v.y : -v.y});
       }},
      {"splits",
       {{"splits_x", 0}, {"splits_y", 0}},
       [](const In& v) {
         return scaled(v.w, {v.x >= 0 ? v.x + v.param("x") : v.x - v.param("x"),
                             v.y >= 0 ? v.y + v.param("y") : v.y - v.param("y")});
       }},
      {"stripes",
       {{"stripes_space", 0}, {"stripes_warp", 0}},
       [](const In& v) {
         // u is the offset from the nearest whole number, -0.5 up to 0.5. With space 0.5, x = 1.2
         // becomes 0.1 + 1 = 1.1.
         const double whole = std::floor(v.x + 0.5), u = v.x - whole;
         return scaled(v.w, {u * (1 - v.param("space")) + whole, v.y + u * u * v.param("warp")});
       }},
      {"wedge",
       {{"wedge_angle", 0}, {"wedge_hole", 0}, {"wedge_count", 1}, {"wedge_swirl", 0}},
       [](const In& v) {
         // The swirl is added before the wedges are cut, so the angle may leave the -pi..pi range;
         // the floor in wedgeTurn copes with that.
         return wedgeTurn(v.w * (v.r + v.param("hole")), v.phi + v.param("swirl") * v.r,
                          v.param("count"), v.param("angle"));
       }},
      {"wedge_julia",
       {{"wedge_julia_power", 1},
        {"wedge_julia_dist", 0},
        {"wedge_julia_count", 1},
        {"wedge_julia_angle", 0}},
       [](const In& v) {
         const double p = v.param("power");
         const double rho = v.w * std::pow(v.r2, v.param("dist") / (2 * p));
         const double k = std::trunc(std::fabs(p) * v.psi());
         return wedgeTurn(rho, (v.phi + 2 * pi * k) / p, v.param("count"), v.param("angle"));
       }},
      {"wedge_sph",
       {{"wedge_sph_angle", 0},
        {"wedge_sph_hole", 0},
        {"wedge_sph_count", 1},
        {"wedge_sph_swirl", 0}},
       [](const In& v) {
         // Inverts the radius; eps makes it 1e10 at the origin instead of infinite. The swirl uses
         // the inverted radius too.
         const double q = 1 / (v.r + eps);
         return wedgeTurn(v.w * (q + v.param("hole")), v.phi + v.param("swirl") * q,
                          v.param("count"), v.param("angle"));
       }},
      {"whorl",
       {{"whorl_inside", 0}, {"whorl_outside", 0}},
       [](const In& v) {
         const double a =
             v.phi + (v.r < v.w ? v.param("inside") : v.param("outside")) / (v.w - v.r);
         return scaled(v.w * v.r, {std::cos(a), std::sin(a)});
       }},
      {"waves2",
       {{"waves2_scalex", 0}, {"waves2_scaley", 0}, {"waves2_freqx", 0}, {"waves2_freqy", 0}},
       [](const In& v) {
         // The suffix names the output axis: freqx multiplies y, because it shapes the wave added
         // to x.
         return scaled(v.w, {v.x + v.param("scalex") * std::sin(v.y * v.param("freqx")),
                             v.y + v.param("scaley") * std::sin(v.x * v.param("freqy"))});
       }},
      {"exp",
       {},
       [](const In& v) {
         return scaled(v.w * std::exp(v.x), {std::cos(v.y), std::sin(v.y)});
       }},
      {"log",
       {},
       [](const In& v) {
         return scaled(v.w, {0.5 * std::log(v.r2), v.phi});
       }},
      {"sin",
       {},
       [](const In& v) {
         // Real and imaginary part of sin(x + iy). The entries exp, log and cos treat the point as
         // a complex number in the same way.
         return scaled(v.w, {std::sin(v.x) * std::cosh(v.y), std::cos(v.x) * std::sinh(v.y)});
       }},
      {"cos",
       {},
       [](const In& v) {
         return scaled(v.w, {std::cos(v.x) * std::cosh(v.y), -std::sin(v.x) * std::sinh(v.y)});
       }},
      {"tan",
       {},
       [](const In& v) {
         const double d = 1 / (std::cos(2 * v.x) + std::cosh(2 * v.y));
         return scaled(v.w * d, {std::sin(2 * v.x), std::sinh(2 * v.y)});
       }},
      {"sec",
       {},
       [](const In& v) {
         // The reciprocal of the complex cosine, as conjugate over squared length; the squared
         // length is half the sum in the divisor, hence the 2.
         const double d = 2 / (std::cos(2 * v.x) + std::cosh(2 * v.y));
         return scaled(v.w * d, {std::cos(v.x) * std::cosh(v.y), std::sin(v.x) * std::sinh(v.y)});
       }},
      {"csc",
       {},
       [](const In& v) {
         // Here the divisor is twice the squared length of sin z, which is 0 at the origin and at
         // multiples of pi along x.
         const double d = 2 / (std::cosh(2 * v.y) - std::cos(2 * v.x));
         return scaled(v.w * d, {std::sin(v.x) * std::cosh(v.y), -std::cos(v.x) * std::sinh(v.y)});
       }},
      {"cot",
       {},
       [](const In& v) {
         const double d = 1 / (std::cosh(2 * v.y) - std::cos(2 * v.x));
         return scaled(v.w * d, {std::sin(2 * v.x), -std::sinh(2 * v.y)});
       }},
      {"sinh",
       {},
       [](const In& v) {
         return scaled(v.w, {std::sinh(v.x) * std::cos(v.y), std::cosh(v.x) * std::sin(v.y)});
       }},
      {"cosh",
       {},
       [](const In& v) {
         return scaled(v.w, {std::cosh(v.x) * std::cos(v.y), std::sinh(v.x) * std::sin(v.y)});
       }},
      {"tanh",
       {},
       [](const In& v) {
         const double d = 1 / (std::cos(2 * v.y) + std::cosh(2 * v.x));
         return scaled(v.w * d, {std::sinh(2 * v.x), std::sin(2 * v.y)});
       }},
      {"sech",
       {},
       [](const In& v) {
         const double d = 2 / (std::cos(2 * v.y) + std::cosh(2 * v.x));
         return scaled(v.w * d, {std::cos(v.y) * std::cosh(v.x), -std::sin(v.y) * std::sinh(v.x)});
       }},
      {"csch",
       {},
       [](const In& v) {
         const double d = 2 / (std::cosh(2 * v.x) - std::cos(2 * v.y));
         return scaled(v.w * d, {std::sinh(v.x) * std::cos(v.y), -std::cosh(v.x) * std::sin(v.y)});
       }},
      {"coth",
       {},
       [](const In& v) {
         const double d = 1 / (std::cosh(2 * v.x) - std::cos(2 * v.y));
         return scaled(v.w * d, {std::sinh(2 * v.x), std::sin(2 * v.y)});
       }},
      {"auger",
       {{"auger_freq", 1}, {"auger_weight", 0.5}, {"auger_sym", 0}, {"auger_scale", 1}},
       [](const In& v) {
         const double s = std::sin(v.param("freq") * v.x), t = std::sin(v.param("freq") * v.y);
         const double weight = v.param("weight"), scale = v.param("scale");
         const double y = v.y + weight * (scale * s / 2 + std::fabs(v.y) * s);
         const double x = v.x + weight * (scale * t / 2 + std::fabs(v.x) * t);
         // sym blends the x shift in: 0 leaves x alone, 1 applies it fully. y is shifted in both
         // cases.
         return scaled(v.w, {v.x + v.param("sym") * (x - v.x), y});
       }},
      {"flux",
       {{"flux_spread", 0}},
       [](const In& v) {
         // Offsets from the two points (-w, 0) and (w, 0). Where x is 0 both are equally far, and
         // the radius is simply w times (2 + spread).
         const double p = v.x + v.w, m = v.x - v.w;
         const double r = v.w * (2 + v.param("spread")) *
                          std::sqrt(std::sqrt(v.y * v.y + p * p) / std::sqrt(v.y * v.y + m * m));
         const double a = (std::atan2(v.y, m) - std::atan2(v.y, p)) / 2;
         return scaled(r, {std::cos(a), std::sin(a)});
       }},
      {"mobius",
       {{"mobius_re_a", 0},
        {"mobius_im_a", 0},
        {"mobius_re_b", 0},
        {"mobius_im_b", 0},
        {"mobius_re_c", 0},
        {"mobius_im_c", 0},
        {"mobius_re_d", 0},
        {"mobius_im_d", 0}},
       [](const In& v) {
         // Computes (az + b) / (cz + d) in complex numbers: u is the numerator and v the
         // denominator, and the return line multiplies u by the conjugate of v over its squared
         // length. The denominator must not be 0, so c and d cannot both be 0.
         const double ux = v.param("re_a") * v.x - v.param("im_a") * v.y + v.param("re_b");
         const double uy = v.param("re_a") * v.y + v.param("im_a") * v.x + v.param("im_b");
         const double vx = v.param("re_c") * v.x - v.param("im_c") * v.y + v.param("re_d");
         const double vy = v.param("re_c") * v.y + v.param("im_c") * v.x + v.param("im_d");
         const double d = vx * vx + vy * vy;
         return scaled(v.w / d, {ux * vx + uy * vy, uy * vx - ux * vy});
       }},
      {"linear3D",
       {},
       [](const In& v) {
         return scaled(v.w, {v.x, v.y});
       }},
  };
  return entries;
}

// Scans in table order and returns a pointer into the static table, or null for an unknown name;
// callers test for it.
const Entry* find(const std::string& name) {
  for (const Entry& entry : table())
    if (name == entry.name) return &entry;
  return nullptr;
}

}  // namespace

RandomStream::RandomStream(const uint8_t b[4], int slot) {
  // Moves each slot to different starting values for the same four bytes.
  const long offset = 8191L * slot;
  // The byte pairs overlap, high byte first. The remainder plus 1 keeps each state between 1 and
  // its modulus in next() less 1; a state of 0 would stay 0 at every multiplication. Bytes 1, 2,
  // 3, 4 in slot 0 give 259, 773 and 516.
  s1 = 1 + (b[0] * 256L + b[1] + offset) % 30268;
  s2 = 1 + (b[2] * 256L + b[3] + offset) % 30306;
  s3 = 1 + (b[1] * 256L + b[2] + offset) % 30322;
}

double RandomStream::next() {
  // Three small multiplicative generators run side by side, the Wichmann-Hill scheme. From 259 the
  // first goes to 44289 % 30269 = 14020.
  s1 = s1 * 171 % 30269;
  s2 = s2 * 172 % 30307;
  s3 = s3 * 170 % 30323;
  // The update program sums in float.
  const float sum = static_cast<float>(s1) * (1.0f / 30269.0f) +
                    static_cast<float>(s2) * (1.0f / 30307.0f) +
                    static_cast<float>(s3) * (1.0f / 30323.0f);
  // The sum is below 3; dropping its whole part leaves a number from 0 up to, but not including,
  // 1.
  return sum - std::floor(sum);
}

RandomStream predictStream(const std::vector<uint8_t>& bytes, int width, int height, int column,
                           int row, int time, int slot) {
  // Reads row by row, four bytes to a texel, and wraps both coordinates, so the callers below may
  // pass positions outside the texture. The vector must hold 4 * width * height bytes.
  auto texel = [&](long x, long y) {
    return &bytes[4 * (static_cast<size_t>(wrap(y, height)) * width + wrap(x, width))];
  };
  // Time walks along the rows: with width 256, time 300 reads column 44 of row 1, the column being
  // wrapped by texel().
  const uint8_t* walk = texel(time, time / width);
  // Here the low byte comes first, unlike in the RandomStream constructor: bytes 5, 1, 0, 2 give
  // offsets 261 and 512.
  const long offsetX = walk[0] + 256 * walk[1], offsetY = walk[2] + 256 * walk[3];
  // Column and row count from the opposite edges, so column 0 starts at width - 1 before the
  // offset is added.
  return RandomStream(texel(width - 1 - column + offsetX, height - 1 - row + offsetY), slot);
}

const std::vector<std::string>& variationNames() {
  // Filled once from the table; the returned reference stays valid for the rest of the program.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const Entry& entry : table()) list.push_back(entry.name);
    return list;
  }();
  return names;
}

bool isKnown(const std::string& name) { return find(name) != nullptr; }

const std::vector<Parameter>& parametersOf(const std::string& name) {
  // Static because the function returns a reference; a local vector would be gone by the time the
  // caller read it.
  static const std::vector<Parameter> none;
  const Entry* entry = find(name);
  return entry ? entry->parameters : none;
}

Point contribution(const std::string& name, Point p, const Context& context) {
  const Entry* entry = find(name);
  // An unknown name contributes nothing and draws nothing; isKnown() tells this apart from a true
  // zero.
  if (!entry) return Point{0, 0};
  const double r2 = p.x * p.x + p.y * p.y;
  // atan2 with a negative zero as second argument can return pi, so the origin is fixed at angle 0
  // by hand.
  const double theta = (p.x == 0 && p.y == 0) ? 0 : std::atan2(p.x, p.y);
  const double phi = (p.x == 0 && p.y == 0) ? 0 : std::atan2(p.y, p.x);
  // The values follow the declaration order of In. It keeps a reference to the context, which is
  // sound because it lives only for this call.
  const In in{p.x, p.y, r2, std::sqrt(r2), theta, phi, context.weight, context, entry->name};
  return entry->formula(in);
}

}  // namespace varref
