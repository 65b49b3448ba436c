// The Vesk front end: reads a Vesk source (GLSL plus unit/location annotations, interfaces,
// implementations and unsized array parameters) and writes the GLSL that the driver compiles.
// Pure text work: no GL here. It does not check GLSL itself; the driver's compiler does that,
// and mapDriverLog turns its line numbers back into Vesk source lines.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vesk {

struct Token {
  enum Kind { Identifier, Number, Punctuation, Directive, End };
  Kind kind = End;
  std::string text;
  std::string trivia;  // whitespace and comments before the token
  int triviaLine = 1;  // source line where the trivia starts
  int line = 1;        // source line of the token text
};

// Splits a source into tokens; a preprocessor line is one Directive token. Returns false with
// a message and line for an unterminated comment.
bool tokenize(const std::string& source, std::vector<Token>& tokens, std::string& error,
              int& errorLine);

// What a parameter holds, as far as the runtime needs to know.
struct ValueType {
  enum Kind { Float, Int, Bool, Matrix, Sampler, Interface, Opaque };
  Kind kind = Opaque;
  int components = 0;  // floats per value: 1..4 for vectors, 4/9/16 for mat2/3/4
  int columns = 0;     // 2..4 for square matrices
};
ValueType glslValueType(const std::string& typeName);

struct UniformDecl {
  std::string name;
  std::string typeName;
  ValueType type;
  int arrayLength = 0;  // 0 not an array, -1 unsized ("[]"), otherwise the declared length
  int unit = -1;        // ": unit(N)" of a sampler
  int line = 0;
};

struct AttributeDecl {
  std::string name;
  int location = -1;  // ": location(N)"
  int line = 0;
};

struct InterfaceDecl {
  std::string name;
  std::vector<std::string> methods;
  int line = 0;
};

struct ImplementationDecl {
  std::string name;
  std::string interfaceName;
  std::vector<std::string> methods;
  int line = 0;
};

// One top-level construct of the source, as a range of tokens.
struct Statement {
  enum Kind { Pass, Interface, Implementation, Uniform, Attribute };
  Kind kind = Pass;
  size_t begin = 0, end = 0;             // token range [begin, end)
  int declaration = -1;                  // index into the module's interfaces or implementations
  std::vector<int> uniforms;             // indices into uniforms / attributes for declarations
  std::vector<size_t> dropped;           // tokens whose text is left out (annotations)
  std::vector<size_t> arraySlots;        // "]" tokens of unsized arrays, in declarator order
  std::vector<size_t> nameTokens;        // declarator name tokens, in declarator order
  size_t bodyBegin = 0, bodyEnd = 0;     // implementation body inside its braces
  std::vector<size_t> methodNameTokens;  // function names of an implementation or interface
  std::vector<size_t> methodBegins;      // first token of each interface method declaration
};

struct Module {
  std::vector<Token> tokens;
  std::vector<Statement> statements;
  std::vector<UniformDecl> uniforms;
  std::vector<AttributeDecl> attributes;
  std::vector<InterfaceDecl> interfaces;
  std::vector<ImplementationDecl> implementations;
  bool hasVersion = false;  // the source opens with its own #version line

  const UniformDecl* findUniform(const std::string& name) const;
  const InterfaceDecl* findInterface(const std::string& name) const;
  const ImplementationDecl* findImplementation(const std::string& name) const;
};

// Parses a Vesk source. vertexStage lets global "in" declarations count as attributes.
bool parseModule(const std::string& source, bool vertexStage, Module& module, std::string& error,
                 int& errorLine);

// What a compile needs beyond the source: the implementation connected to each interface
// parameter and the length of the shared array connected to each unsized array parameter.
struct Specialisation {
  std::map<std::string, std::string> implementations;  // parameter name -> implementation
  std::map<std::string, int> arrayLengths;             // parameter name -> length
  std::vector<std::string> defines;                    // "NAME" or "NAME=VALUE"
};

struct GlslOutput {
  std::string text;
  std::vector<int> lineMap;  // output line (0-based) -> source line, 0 for generated lines
  std::map<std::string, std::string> spellings;  // generated name -> the source's spelling
};

// The uniform name in the generated GLSL: each stage has its own prefix, so a vertex and a
// fragment program may both declare "time" and still hold separate values once linked.
std::string glslUniformName(const std::string& name, bool vertexStage);

bool writeGlsl(const Module& module, bool vertexStage, const Specialisation& specialisation,
               GlslOutput& output, std::string& error, int& errorLine);

// Rewrites a driver's compile log: "0:12(5): error" becomes "path:7(5): error" with the line
// of the Vesk source, and generated names are spelled as in the source.
std::string mapDriverLog(const std::string& log, const std::string& path, const GlslOutput& output);

}  // namespace vesk
