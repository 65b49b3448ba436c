// The Vesk shader runtime: compiles Vesk sources (GLSL plus interfaces, user types, unsized
// array parameters and state-matrix parameters) with the driver's GLSL compiler and drives
// them as vertex and fragment programs. One context serves the whole process. Every failure
// goes to the error callback; no operation returns an error code.
#pragma once

struct VeskContextObject;
struct VeskProgramObject;
struct VeskParameterObject;
struct VeskTypeObject;
using ShaderContext = VeskContextObject*;
using ShaderProgram = VeskProgramObject*;
using ShaderParameter = VeskParameterObject*;
using ShaderType = VeskTypeObject*;
using ShaderErrorCallback = void (*)();

enum : int {
  VESK_SOURCE = 4112,
  VESK_COMPILE_MANUAL = 4114,
  VESK_COMPILE_IMMEDIATE = 4115,
  VESK_PROFILE_VERTEX = 6146,
  VESK_PROFILE_FRAGMENT = 6149,
  VESK_FLOAT4x4 = 1064,
  // State-matrix selectors and transforms.
  VESK_MATRIX_IDENTITY = 0,
  VESK_MODELVIEW_MATRIX = 4,
  VESK_MODELVIEW_PROJECTION_MATRIX = 7,
};

// What getError returns; getErrorString gives each its text.
enum : int {
  VESK_NO_ERROR = 0,
  VESK_FILE_NOT_FOUND = 1,
  VESK_COMPILE_ERROR = 2,
  VESK_LINK_ERROR = 3,
  VESK_INVALID_PARAMETER = 4,
  VESK_INVALID_USER_TYPE = 5,
  VESK_UNCONNECTED_PARAMETER = 6,
  VESK_INVALID_PROGRAM = 7,
  VESK_PROGRAM_NOT_READY = 8,
  VESK_INVALID_ENUMERANT = 9,
  VESK_TYPE_MISMATCH = 10,
  VESK_INVALID_CONTEXT = 11,
  VESK_INVALID_VALUE = 12,
  VESK_NO_SHADING_LANGUAGE = 13,
};

class ShaderRuntime {
 public:
  static void setErrorCallback(ShaderErrorCallback callback);
  static ShaderContext createContext();
  static void destroyContext(ShaderContext context);

  static ShaderProgram createProgramFromFile(ShaderContext context, int kind, const char* path,
                                             int profile, const char* entry, const char** options);
  // As createProgramFromFile, from source text held in memory; `name` stands for the file in
  // listings and error messages.
  static ShaderProgram createProgramFromText(ShaderContext context, int kind, const char* name,
                                             const char* text, int profile, const char* entry,
                                             const char** options);
  static void loadProgram(ShaderProgram program);
  static void bindProgram(ShaderProgram program);
  static void enableProfile(int profile);
  static void disableProfile(int profile);
  static void compileProgram(ShaderProgram program);
  static void destroyProgram(ShaderProgram program);
  static void setAutoCompile(ShaderContext context, int mode);

  static ShaderParameter getNamedParameter(ShaderProgram program, const char* name);
  // Whether the source declares a parameter of that name; asks without raising an error, for
  // the parameters that a program may leave out.
  static bool declaresParameter(ShaderProgram program, const char* name);
  static void setParameter1f(ShaderParameter parameter, float x);
  static void setParameter2f(ShaderParameter parameter, float x, float y);
  static void setParameter4f(ShaderParameter parameter, float x, float y, float z, float w);
  static void setStateMatrixParameter(ShaderParameter parameter, int matrix, int transform);
  static void setMatrixParameterColumnMajor(ShaderParameter parameter, const float* matrix);

  static ShaderParameter createParameterArray(ShaderContext context, int type, int length);
  static ShaderParameter getArrayParameter(ShaderParameter array, int index);
  static void connectParameter(ShaderParameter from, ShaderParameter to);
  static ShaderType getNamedUserType(ShaderProgram program, const char* name);
  static ShaderParameter createParameter(ShaderContext context, ShaderType type);
  // Releases a parameter made by createParameter or createParameterArray, with its elements;
  // program parameters still connected to it keep their own values from then on.
  static void destroyParameter(ShaderParameter parameter);

  static int getError();  // 0 when none; reading it clears it
  static const char* getErrorString(int error);
  static const char* getLastListing(ShaderContext context);
};

// The one runtime context of the process.
extern ShaderContext shaderContext;

// The error callback: prints "Vesk error:\n", the error text and the listing, destroys the
// context and ends the process with status -1. Returns at once when there is no error.
void onShaderError();
