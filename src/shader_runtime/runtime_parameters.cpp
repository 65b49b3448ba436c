// Parameters: looking them up by name, setting values (vectors, matrices, state matrices),
// shared matrix arrays and their elements, user types and the connections that feed a
// program's interface and array parameters.
#include <algorithm>
#include <cstring>

#include "shader_runtime/runtime_internal.h"

namespace vesk {

namespace {

// Every public call runs a check like this before it reads a handle's fields. The error is raised
// without an owner because a handle that fails the registry lookup must not be dereferenced; its
// listing then goes to the last context, or to the orphan listing when there is none.
bool checkParameter(const char* operation, ShaderParameter parameter) {
  if (isLive(parameter, ObjectKind::Parameter)) return true;
  raise(nullptr, VESK_INVALID_PARAMETER,
        std::string(operation) + ": invalid parameter handle " + handleText(parameter));
  return false;
}

// A program's parameter reads as "path: 'name'". A shared one has no path and reads as "shared
// mat4[3]", or "shared mat4[3][1]" for its second element.
std::string describe(const VeskParameterObject* parameter) {
  std::string where = parameter->program ? parameter->program->path + ": " : "";
  std::string name = parameter->program ? "'" + parameter->name + "'" : "shared " + parameter->name;
  return where + name;
}

// A kind of value a setter writes; a parameter of another kind refuses it with a hint.
bool checkKind(const char* operation, VeskParameterObject* parameter, bool wantMatrix) {
  // Stays null when the setter and the parameter agree.
  const char* hint = nullptr;
  // The array test has to come first: type describes one element, so a whole matrix array would
  // otherwise pass as a single matrix. An element handle has arrayLength 0 and is judged by its
  // own type.
  if (parameter->arrayLength != 0)
    hint = "is an array: set its elements (getArrayParameter)";
  else if (parameter->type.kind == ValueType::Sampler)
    hint = "is a sampler: it is tied to its texture unit in the source with ': unit(N)'";
  else if (parameter->type.kind == ValueType::Interface)
    hint = "is an interface parameter: connect a parameter of one of its implementations";
  else if (parameter->type.kind == ValueType::Opaque)
    hint = "has a type whose values the runtime cannot set";
  else if (wantMatrix && parameter->type.kind != ValueType::Matrix)
    hint = "is not a matrix";
  else if (!wantMatrix && parameter->type.kind == ValueType::Matrix)
    hint = "is a matrix: set it with setMatrixParameterColumnMajor or setStateMatrixParameter";
  if (!hint) return true;
  raise(parameter, VESK_TYPE_MISMATCH,
        std::string(operation) + ": " + describe(parameter) + " " + hint);
  return false;
}

// Where a parameter's value lives: its own storage, or its array's for an element.
VeskParameterObject* owner(VeskParameterObject* parameter, size_t& offset) {
  // A parameter without a parent holds its own floats, starting at 0.
  if (!parameter->parent) {
    offset = 0;
    return parameter;
  }
  // Elements lie one after another in the array's values. With 16 components per matrix, element 2
  // starts at float 32.
  offset = static_cast<size_t>(parameter->index) * parameter->type.components;
  return parameter->parent;
}

// Call this after the new floats are in place, since the active pair may be updated at once, and
// with the storage that owner() returned, not with an element. The clock is raised before it is
// copied, so a stamp is at least 1 and 0 keeps meaning "never set".
void commit(VeskParameterObject* storage) {
  storage->stamp = ++state().clock;
  parameterChanged(storage);
}

void setVector(const char* operation, ShaderParameter parameter, const float* values, int count) {
  // The order matters: checkKind reads the parameter's fields, so it may run only once the handle
  // is known to be live. At most one of the two raises an error.
  if (!checkParameter(operation, parameter) || !checkKind(operation, parameter, false)) return;
  size_t offset;
  VeskParameterObject* storage = owner(parameter, offset);
  // NOTE: the given components fill the first ones of the value; the rest keep theirs.
  int components = std::min(count, parameter->type.components);
  // setParameter2f on a four-component value writes components 0 and 1 and leaves 2 and 3.
  // setParameter4f on a single float writes x and drops the rest, without an error.
  std::copy(values, values + components, storage->values.begin() + offset);
  commit(storage);
}

// Expects a parameter that passed checkKind as a matrix. The input has four floats per column
// whatever the parameter's size, while the storage is packed, so a smaller matrix takes the
// upper-left part. With 3 columns, column 1 row 2 is read from matrix[6] and stored at offset + 5.
void setMatrix(ShaderParameter parameter, const float* matrix) {
  size_t offset;
  VeskParameterObject* storage = owner(parameter, offset);
  int columns = parameter->type.columns;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < columns; ++r) storage->values[offset + c * columns + r] = matrix[c * 4 + r];
  commit(storage);
}

// Computes out = a * b with all three in column-major order. The array out must be separate from a
// and b, because its cells are written while both are still being read.
void multiply(const float a[16], const float b[16], float out[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      // For c = 3 and r = 0 the sum is a[0]*b[12] + a[4]*b[13] + a[8]*b[14] + a[12]*b[15], which
      // lands in out[12].
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
}

// Joins the names in declaration order for an error listing, so that a misspelt name can be
// compared with the real ones.
std::string parameterList(const VeskProgramObject* program) {
  std::string list;
  for (const auto& parameter : program->parameters)
    list += (list.empty() ? "" : ", ") + parameter->name;
  return list.empty() ? "none" : list;
}

}  // namespace

}  // namespace vesk

using namespace vesk;

// The handle points into the program's own list and becomes stale when the program is destroyed.
// Only whole parameters are in that list; an array's elements are reached through
// getArrayParameter.
ShaderParameter ShaderRuntime::getNamedParameter(ShaderProgram program, const char* name) {
  if (!isLive(program, ObjectKind::Program)) {
    raise(nullptr, VESK_INVALID_PROGRAM,
          "getNamedParameter: invalid program handle " + handleText(program));
    return nullptr;
  }
  // Has to precede the search, which compares the name as a C string.
  if (!name) {
    raise(program, VESK_INVALID_PARAMETER, program->path + ": getNamedParameter without a name");
    return nullptr;
  }
  for (auto& parameter : program->parameters)
    if (parameter->name == name) return parameter.get();
  raise(program, VESK_INVALID_PARAMETER,
        program->path + ": no parameter named '" + name + "' (the source declares " +
            parameterList(program) + ")");
  return nullptr;
}

// Lets a caller ask about an optional parameter: a missing name is a plain false here, where
// getNamedParameter raises an error. A stale program handle still raises one.
bool ShaderRuntime::declaresParameter(ShaderProgram program, const char* name) {
  if (!isLive(program, ObjectKind::Program)) {
    raise(nullptr, VESK_INVALID_PROGRAM,
          "declaresParameter: invalid program handle " + handleText(program));
    return false;
  }
  for (auto& parameter : program->parameters)
    if (name && parameter->name == name) return true;
  return false;
}

void ShaderRuntime::setParameter1f(ShaderParameter parameter, float x) {
  const float values[] = {x};
  setVector("setParameter1f", parameter, values, 1);
}

void ShaderRuntime::setParameter2f(ShaderParameter parameter, float x, float y) {
  const float values[] = {x, y};
  setVector("setParameter2f", parameter, values, 2);
}

void ShaderRuntime::setParameter4f(ShaderParameter parameter, float x, float y, float z, float w) {
  const float values[] = {x, y, z, w};
  setVector("setParameter4f", parameter, values, 4);
}

// The matrix is read as columns of four floats even when the parameter is smaller, so a tightly
// packed 3x3 array does not fit this call.
void ShaderRuntime::setMatrixParameterColumnMajor(ShaderParameter parameter, const float* matrix) {
  const char* operation = "setMatrixParameterColumnMajor";
  if (!checkParameter(operation, parameter) || !checkKind(operation, parameter, true)) return;
  if (!matrix) {
    raise(parameter, VESK_INVALID_VALUE, std::string(operation) + ": no matrix given");
    return;
  }
  setMatrix(parameter, matrix);
}

// Copies the fixed-function matrix as it stands at this moment. Later changes to the GL matrix
// stacks do not reach the parameter, so the call has to be repeated after them, and it needs a
// current GL context.
void ShaderRuntime::setStateMatrixParameter(ShaderParameter parameter, int matrix, int transform) {
  const char* operation = "setStateMatrixParameter";
  if (!checkParameter(operation, parameter) || !checkKind(operation, parameter, true)) return;
  if (transform != VESK_MATRIX_IDENTITY) {
    raise(parameter, VESK_INVALID_ENUMERANT,
          std::string(operation) + ": transform " + std::to_string(transform) +
              " is not 0 (the matrix as it is)");
    return;
  }
  float modelView[16], projection[16], product[16];
  if (matrix == VESK_MODELVIEW_MATRIX) {
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    setMatrix(parameter, modelView);
  } else if (matrix == VESK_MODELVIEW_PROJECTION_MATRIX) {
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // With column vectors this product applies the model-view matrix first and the projection
    // second; swapping the arguments would reverse that.
    multiply(projection, modelView, product);
    setMatrix(parameter, product);
  } else {
    raise(parameter, VESK_INVALID_ENUMERANT,
          std::string(operation) + ": matrix " + std::to_string(matrix) +
              " is neither 4 (model-view) nor 7 (model-view with projection)");
  }
}

// Makes a shared array owned by the context rather than by a program. Connecting it to an unsized
// array parameter also gives that parameter its length at compile time.
ShaderParameter ShaderRuntime::createParameterArray(ShaderContext context, int type, int length) {
  if (!isLive(context, ObjectKind::Context)) {
    raise(nullptr, VESK_INVALID_CONTEXT,
          "createParameterArray: invalid context handle " + handleText(context));
    return nullptr;
  }
  if (type != VESK_FLOAT4x4) {
    raise(context, VESK_INVALID_ENUMERANT,
          "createParameterArray: type " + std::to_string(type) + " is not 1064 (4x4 float matrix)");
    return nullptr;
  }
  if (length < 1) {
    raise(context, VESK_INVALID_VALUE,
          "createParameterArray: length " + std::to_string(length) + " is not 1 or more");
    return nullptr;
  }
  auto array = std::make_unique<VeskParameterObject>();
  array->context = context;
  array->name = "mat4[" + std::to_string(length) + "]";
  array->type = glslValueType("mat4");
  array->arrayLength = length;
  // The matrices start as zeros, not identities. The cast comes before the multiplication so that
  // the product is computed in size_t rather than int.
  array->values.assign(static_cast<size_t>(16) * length, 0.0f);
  registerObject(array.get(), ObjectKind::Parameter);
  // The list owns the object through a pointer, so the handle stays valid when the vector grows
  // and moves its entries.
  context->sharedParameters.push_back(std::move(array));
  return context->sharedParameters.back().get();
}

ShaderParameter ShaderRuntime::getArrayParameter(ShaderParameter array, int index) {
  if (!checkParameter("getArrayParameter", array)) return nullptr;
  // Both 0 (no array) and -1 (unsized) end here, as neither has elements to hand out; the listing
  // tells them apart.
  if (array->arrayLength <= 0) {
    raise(array, VESK_TYPE_MISMATCH,
          "getArrayParameter: " + describe(array) +
              (array->arrayLength < 0 ? " has no length of its own: it takes the connected array's"
                                      : " is not an array"));
    return nullptr;
  }
  if (index < 0 || index >= array->arrayLength) {
    raise(array, VESK_INVALID_VALUE,
          "getArrayParameter: index " + std::to_string(index) + " is outside " + describe(array) +
              " of length " + std::to_string(array->arrayLength));
    return nullptr;
  }
  // The slots are made once, all empty, and each element is created when it is first asked for.
  // Asking again for the same index returns the same handle.
  if (array->elements.empty()) array->elements.resize(array->arrayLength);
  auto& element = array->elements[index];
  if (!element) {
    element = std::make_unique<VeskParameterObject>();
    element->context = array->context;
    element->program = array->program;
    // The parent link is what sends a setter to the array's storage: the element's own values stay
    // empty and only its index and type are used.
    element->parent = array;
    element->index = index;
    element->name = array->name + "[" + std::to_string(index) + "]";
    element->type = array->type;
    // Elements are registered separately from their array, so whatever destroys the array must
    // also forget each element that was made.
    registerObject(element.get(), ObjectKind::Parameter);
  }
  return element.get();
}

void ShaderRuntime::connectParameter(ShaderParameter from, ShaderParameter to) {
  if (!checkParameter("connectParameter", from) || !checkParameter("connectParameter", to)) return;
  // The source side has to be a whole shared parameter. Neither a program's parameter nor a single
  // element of a shared array can feed another one.
  if (from->program || from->parent) {
    raise(from, VESK_INVALID_PARAMETER,
          "connectParameter: " + describe(from) +
              " belongs to a program; connect from a shared parameter (createParameter or "
              "createParameterArray)");
    return;
  }
  if (!to->program || to->parent) {
    raise(to, VESK_INVALID_PARAMETER,
          "connectParameter: " + describe(to) + " is not a parameter of a program");
    return;
  }
  // Shared parameters come from two calls: createParameter fills in the implementation name,
  // createParameterArray leaves it empty.
  bool userType = !from->implementation.empty();
  // A user type fits an interface parameter of the same interface name. A shared mat4[24] fits a
  // 4-column matrix parameter declared unsized or with length 24, but not one of length 32, nor a
  // single matrix, whose arrayLength is 0.
  bool fits =
      userType ? to->type.kind == ValueType::Interface && to->interfaceName == from->interfaceName
               : to->type.kind == ValueType::Matrix && to->type.columns == 4 &&
                     (to->arrayLength < 0 || to->arrayLength == from->arrayLength);
  if (!fits) {
    std::string what = userType
                           ? "implementation " + from->implementation + " of " + from->interfaceName
                           : describe(from);
    raise(to, VESK_TYPE_MISMATCH, "connectParameter: " + what + " does not fit " + describe(to));
    return;
  }
  // A parameter has one source at most, while a source may feed many parameters. Leaving the old
  // source's list first keeps its later destruction from clearing the new link, and reconnecting
  // the same source adds no duplicate.
  if (to->source) {
    auto& sinks = to->source->sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), to), sinks.end());
  }
  to->source = from;
  from->sinks.push_back(to);
  // The receiving parameter gets a new stamp although its own floats did not change, so the new
  // connection counts as a change of value.
  commit(to);
}

ShaderType ShaderRuntime::getNamedUserType(ShaderProgram program, const char* name) {
  if (!isLive(program, ObjectKind::Program)) {
    raise(nullptr, VESK_INVALID_PROGRAM,
          "getNamedUserType: invalid program handle " + handleText(program));
    return nullptr;
  }
  std::string typeName = name ? name : "";
  // A type that was looked up before keeps its handle, so repeated calls add nothing to the
  // program's list.
  for (auto& type : program->types)
    if (type->name == typeName) return type.get();
  const ImplementationDecl* impl = program->module().findImplementation(typeName);
  if (!impl) {
    std::string list;
    for (const ImplementationDecl& d : program->module().implementations)
      list += (list.empty() ? "" : ", ") + d.name;
    raise(program, VESK_INVALID_USER_TYPE,
          program->path + ": no user type named '" + typeName + "' (the source declares " +
              (list.empty() ? "none" : list) + ")");
    return nullptr;
  }
  auto type = std::make_unique<VeskTypeObject>();
  type->program = program;
  type->name = impl->name;
  type->interfaceName = impl->interfaceName;
  registerObject(type.get(), ObjectKind::Type);
  program->types.push_back(std::move(type));
  return program->types.back().get();
}

ShaderParameter ShaderRuntime::createParameter(ShaderContext context, ShaderType type) {
  if (!isLive(context, ObjectKind::Context)) {
    raise(nullptr, VESK_INVALID_CONTEXT,
          "createParameter: invalid context handle " + handleText(context));
    return nullptr;
  }
  // The context is known to be live by now, so this error can be recorded in its own listing.
  if (!isLive(type, ObjectKind::Type)) {
    raise(context, VESK_INVALID_USER_TYPE,
          "createParameter: invalid user type handle " + handleText(type));
    return nullptr;
  }
  auto parameter = std::make_unique<VeskParameterObject>();
  parameter->context = context;
  parameter->name = type->name;
  // No floats are allocated for this kind. That is sound because checkKind refuses interface
  // parameters before a setter can index the storage.
  parameter->type.kind = ValueType::Interface;
  // Both names are copied, so the parameter outlives the type handle and the program it came from.
  // It can be connected to any program with an interface of that name.
  parameter->implementation = type->name;
  parameter->interfaceName = type->interfaceName;
  registerObject(parameter.get(), ObjectKind::Parameter);
  context->sharedParameters.push_back(std::move(parameter));
  return context->sharedParameters.back().get();
}

void ShaderRuntime::destroyParameter(ShaderParameter parameter) {
  if (!isLive(parameter, ObjectKind::Parameter)) {
    raise(nullptr, VESK_INVALID_PARAMETER,
          "destroyParameter: invalid parameter handle " + handleText(parameter));
    return;
  }
  if (parameter->program || parameter->parent) {
    raise(parameter, VESK_INVALID_PARAMETER,
          "destroyParameter: '" + parameter->name +
              "' belongs to a program or an array; only created parameters are destroyed");
    return;
  }
  // The connected parameters live on in their programs and go back to being unconnected. An
  // interface or unsized array among them must be connected again before its program can compile.
  for (VeskParameterObject* sink : parameter->sinks) sink->source = nullptr;
  // The elements are freed together with the array, so their handles have to leave the registry
  // too.
  for (auto& element : parameter->elements)
    if (element) forgetObject(element.get());
  forgetObject(parameter);
  // The list is fetched through the parameter before the erase below, which frees it. The search
  // there finds an entry, since a live parameter without program or parent sits in its context's
  // list.
  auto& shared = parameter->context->sharedParameters;
  shared.erase(std::find_if(shared.begin(), shared.end(),
                            [parameter](const auto& p) { return p.get() == parameter; }));
}
