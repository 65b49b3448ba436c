// A CPU reference of the field's variations beyond the sixteen, written from the field's
// formulas (not from the update shader): each variation's parameters with their defaults and
// its contribution to a transform's sum, weight included, in double precision. Also the
// update program's stream of random numbers per particle, step and variation slot, predicted
// from the random texture's bytes, and the pre_/post_ forms of a blend.
// Needs no GL. The sixteen built-in ones stay in ifs_reference.h.
//
// Build note: a test compiles variation_reference.cpp by including it in one of its sources.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace varref {

struct Point {
  double x, y;
};

// The update program's random numbers for one particle, step and variation slot.
class RandomStream {
 public:
  // bytes: the four step bytes (R, G, B, A) that seed the stream.
  RandomStream(const uint8_t bytes[4], int slot);
  double next();

 private:
  long s1, s2, s3;
};

// The stream of particle (column, row) at step index `time` for variation slot `slot`: seeded
// by the step bytes of the mirrored particle (width-1-column, height-1-row).
RandomStream predictStream(const std::vector<uint8_t>& bytes, int width, int height, int column,
                           int row, int time, int slot);

// What a variation reads besides its point.
struct Context {
  double weight = 1;
  std::map<std::string, double> parameters;         // by name; a missing one takes its default
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;  // the transform's map
  RandomStream* random = nullptr;
};

struct Parameter {
  const char* name;
  double defaultValue;
};

// The variations of this reference, in the field's order, then linear3D.
const std::vector<std::string>& variationNames();
bool isKnown(const std::string& name);
const std::vector<Parameter>& parametersOf(const std::string& name);

// The contribution of variation `name` at point p, weight included. pre_blur gives the
// displaced point itself (it acts before the others and adds nothing to the sum).
Point contribution(const std::string& name, Point p, const Context& context);

}  // namespace varref
