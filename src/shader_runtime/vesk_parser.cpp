// Finds the top-level constructs of a Vesk source: parameter and attribute declarations with
// their annotations, interfaces and implementations; everything else passes through as GLSL
// statements. It reads only what it rewrites and leaves the rest to the driver's compiler.
#include <cstdlib>
#include <set>

#include "shader_runtime/vesk_front_end.h"

namespace vesk {

namespace {

// One known GLSL type name with the ValueType fields it gives. For a square matrix, components is
// columns squared, as in 9 and 3 for mat3; columns stays 0 for anything that is not a matrix.
struct TypeRow {
  const char* name;
  ValueType::Kind kind;
  int components;
  int columns;
};

// Matched by exact name. A type missing from this table, such as a non-square matrix or a struct,
// becomes Opaque unless its name has a sampler prefix.
const TypeRow typeTable[] = {
    {"float", ValueType::Float, 1, 0},   {"vec2", ValueType::Float, 2, 0},
    {"vec3", ValueType::Float, 3, 0},    {"vec4", ValueType::Float, 4, 0},
    {"int", ValueType::Int, 1, 0},       {"ivec2", ValueType::Int, 2, 0},
    {"ivec3", ValueType::Int, 3, 0},     {"ivec4", ValueType::Int, 4, 0},
    {"bool", ValueType::Bool, 1, 0},     {"bvec2", ValueType::Bool, 2, 0},
    {"bvec3", ValueType::Bool, 3, 0},    {"bvec4", ValueType::Bool, 4, 0},
    {"mat2", ValueType::Matrix, 4, 2},   {"mat3", ValueType::Matrix, 9, 3},
    {"mat4", ValueType::Matrix, 16, 4},  {"mat2x2", ValueType::Matrix, 4, 2},
    {"mat3x3", ValueType::Matrix, 9, 3}, {"mat4x4", ValueType::Matrix, 16, 4},
};

const char* const precisionWords[] = {"lowp", "mediump", "highp"};

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The word after '#' of a directive: "version" for "#  version 120".
std::string directiveName(const std::string& text) {
  // Index 0 is the '#' itself. For "#  version 120" p stops at 3 and q at 10, which gives the
  // seven characters "version".
  size_t p = 1;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  size_t q = p;
  while (q < text.size() && (std::isalnum(static_cast<unsigned char>(text[q])) || text[q] == '_'))
    ++q;
  return text.substr(p, q - p);
}

// The declared length of a sized array; 0 for anything but a decimal from 1 to 65535.
int arrayLength(const std::string& text) {
  char* end = nullptr;
  // The whole literal must be used up: "4" gives 4, while "0x10" stops at the 'x' and "4u" at the
  // 'u', and both give 0. A number too large for long is clamped by strtol and then fails the
  // upper bound.
  const long value = std::strtol(text.c_str(), &end, 10);
  return *end == '\0' && value > 0 && value <= 65535 ? static_cast<int>(value) : 0;
}

// Walks the token list once with the cursor i. Each construct's parse method starts with i on its
// first token and, on success, leaves i just past its last one and appends one Statement. The
// statements therefore lie in source order and their ranges adjoin without gaps. On failure a
// method sets the message and line and returns false, which ends the run with the module only
// partly filled.
class Parser {
 public:
  Parser(Module& module, bool vertexStage, std::string& error, int& errorLine)
      : m(module), vertex(vertexStage), error(error), errorLine(errorLine) {}

  bool run() {
    // Only the very first token counts; blanks and comments ahead of it are trivia and do not get
    // in the way.
    if (tok(0).kind == Token::Directive && directiveName(tok(0).text) == "version")
      m.hasVersion = true;
    // Each successful branch moves i forward by at least one token, which is what ends this loop.
    while (tok(i).kind != Token::End) {
      bool ok = true;
      if (tok(i).kind == Token::Directive) {
        // NOTE: the runtime reports every error with the lines of the file itself; a '#line'
        // would make the driver count differently from the line map.
        if (directiveName(tok(i).text) == "line")
          return fail(
              "'#line' is not supported: errors are reported with the lines of this "
              "file",
              tok(i).line);
        Statement st;
        st.begin = i;
        st.end = ++i;
        // A directive met between statements becomes a statement of a single token, so it never
        // merges with the declaration after it.
        m.statements.push_back(st);
      } else if (isWord(i, "interface") && tok(i + 1).kind == Token::Identifier &&
                 isPunct(i + 2, '{')) {
        // The lookahead in the condition matters: "interface" or "implementation" used in any
        // other form goes to parsePass as ordinary GLSL.
        ok = parseInterface();
      } else if (isWord(i, "implementation") && tok(i + 1).kind == Token::Identifier &&
                 isPunct(i + 2, ':')) {
        ok = parseImplementation();
      } else if (isWord(i, "uniform")) {
        ok = parseDeclaration(Statement::Uniform);
      } else if (isWord(i, "attribute") || (vertex && isWord(i, "in"))) {
        // In a fragment program a global "in" is a varying and passes through. Only a declaration
        // that begins with the keyword is picked up; one led by another word, such as "layout",
        // goes to parsePass.
        ok = parseDeclaration(Statement::Attribute);
      } else {
        ok = parsePass();
      }
      if (!ok) return false;
    }
    // The checks across declarations wait until every interface of the file is known.
    return resolve();
  }

 private:
  Module& m;
  bool vertex;
  std::string& error;
  int& errorLine;
  size_t i = 0;

  const Token& tok(size_t k) const {
    // An index past the end yields the last token, which is the End token that tokenize appends.
    // That lets callers look several tokens ahead without checking bounds.
    return m.tokens[k < m.tokens.size() ? k : m.tokens.size() - 1];
  }
  bool isPunct(size_t k, char c) const {
    return tok(k).kind == Token::Punctuation && tok(k).text[0] == c;
  }
  bool isWord(size_t k, const char* word) const {
    return tok(k).kind == Token::Identifier && tok(k).text == word;
  }
  // Returns false in every case, so that a caller can report and leave in one return statement.
  bool fail(const std::string& message, int line) {
    error = message;
    errorLine = line;
    return false;
  }
  // Brackets are one-character punctuation; comparing the character alone keeps the scan over
  // every function body of a large source cheap.
  static bool isOneOf(const Token& t, const char (&brackets)[4]) {
    return t.kind == Token::Punctuation && t.text.size() == 1 &&
           (t.text[0] == brackets[0] || t.text[0] == brackets[1] || t.text[0] == brackets[2]);
  }
  // The three bracket kinds count alike: depth follows nesting but not whether the kinds match, so
  // "(]" balances here and is left for the driver's compiler to reject.
  static bool isOpen(const Token& t) { return isOneOf(t, "([{"); }
  static bool isClose(const Token& t) { return isOneOf(t, ")]}"); }

  // From an opening bracket at k, the index just after its partner.
  bool skipBalanced(size_t& k) {
    int depth = 0;
    int startLine = tok(k).line;
    // The test comes last because depth is 0 on entry and only the opening bracket at k raises it.
    // For "(a[1])" the depth runs 1, 1, 2, 2, 1, 0 and k ends six tokens further on.
    do {
      // Without this check an unclosed bracket would loop forever, since tok keeps returning End
      // past the last token. The error names the line of the opening bracket.
      if (tok(k).kind == Token::End)
        return fail("unexpected end of file: a bracket is not closed", startLine);
      if (isOpen(tok(k))) ++depth;
      if (isClose(tok(k))) --depth;
      ++k;
    } while (depth > 0);
    return true;
  }

  // A GLSL statement the front end does not rewrite: up to ';' at depth 0, or to the closing
  // brace of a function body.
  bool parsePass() {
    Statement st;
    st.begin = i;
    int depth = 0;
    bool functionBody = false;
    int startLine = tok(i).line;
    while (true) {
      const Token& t = tok(i);
      if (t.kind == Token::End) {
        // A last statement without its ';' is kept as it stands when no bracket is open, and the
        // driver's compiler judges it.
        if (depth > 0) return fail("unexpected end of file: a bracket is not closed", startLine);
        break;
      }
      if (isOpen(t)) {
        // A '{' straight after ')' opens a function body, which ends the statement at its '}'. The
        // brace of a struct or uniform block follows a name instead, so the scan goes on to the
        // ';' after it. The test against st.begin keeps the look back inside this statement.
        if (depth == 0 && t.text == "{" && i > st.begin && isPunct(i - 1, ')')) functionBody = true;
        ++depth;
      } else if (isClose(t)) {
        // A closing bracket with no partner in this statement takes depth below 0. Stray braces
        // between functions are caught here.
        if (--depth < 0) return fail("unexpected '" + t.text + "'", t.line);
        if (depth == 0 && t.text == "}" && functionBody) {
          ++i;
          break;
        }
      } else if (depth == 0 && isPunct(i, ';')) {
        ++i;
        break;
      }
      ++i;
    }
    st.end = i;
    m.statements.push_back(st);
    return true;
  }

  // Called with i on the ':' and expects exactly five tokens, as in ": unit ( 3 )". The uniform
  // pointer is null for an attribute declaration, and that decides which record receives the
  // number.
  bool parseAnnotation(Statement& st, Statement::Kind kind, UniformDecl* uniform,
                       AttributeDecl* attribute) {
    size_t colon = i;
    int line = tok(i).line;
    const char* expected = kind == Statement::Uniform ? "unit" : "location";
    if (!(tok(i + 1).kind == Token::Identifier && isPunct(i + 2, '(') &&
          tok(i + 3).kind == Token::Number && isPunct(i + 4, ')')))
      return fail(std::string("expected ': ") + expected + "(N)' after the name", line);
    const std::string& word = tok(i + 1).text;
    if (word != expected) {
      if (word == "unit" || word == "location")
        return fail("'" + word +
                        "' does not apply here: samplers take ': unit(N)', attributes "
                        "take ': location(N)'",
                    line);
      return fail("unknown annotation '" + word + "'", line);
    }
    char* endPtr = nullptr;
    long value = std::strtol(tok(i + 3).text.c_str(), &endPtr, 10);
    // Rejects literals that strtol reads only in part: "1.0" stops at the '.' and "0x1" at the
    // 'x'.
    if (*endPtr != '\0' || value < 0 || value > 255)
      return fail("'" + word + "' needs a small whole number, not '" + tok(i + 3).text + "'", line);
    if (uniform) {
      if (uniform->type.kind != ValueType::Sampler)
        return fail("': unit(N)' ties a sampler to a texture unit; '" + uniform->name +
                        "' is not a sampler",
                    line);
      uniform->unit = static_cast<int>(value);
    } else {
      attribute->location = static_cast<int>(value);
    }
    // The five tokens stay inside the statement's range and are only listed as dropped, because
    // the annotation is not GLSL.
    for (size_t k = colon; k < colon + 5; ++k) st.dropped.push_back(k);
    i = colon + 5;
    return true;
  }

  bool parseDeclaration(Statement::Kind kind) {
    size_t start = i;
    ++i;
    // Steps over a precision word to reach the type name. The word remains in the statement, which
    // begins at start.
    for (const char* word : precisionWords)
      if (isWord(i, word)) ++i;
    // Uniform blocks, struct types written in place and anything unusual pass through.
    if (tok(i).kind != Token::Identifier || isWord(i, "struct") || isPunct(i + 1, '{')) {
      // Rewinds so that the passed-through statement includes the "uniform" or "attribute" keyword
      // already stepped over.
      i = start;
      return parsePass();
    }
    Statement st;
    st.kind = kind;
    st.begin = start;
    std::string typeName = tok(i).text;
    int typeLine = tok(i).line;
    ++i;
    // Worked out once for all names of the declaration. An interface type comes out as Opaque here
    // and is corrected by resolve.
    ValueType type = glslValueType(typeName);
    // One round per declared name: "uniform float a, b[4], c[];" adds three parameters but a
    // single Statement.
    while (true) {
      if (tok(i).kind != Token::Identifier)
        return fail("expected a name after '" + typeName + "'", tok(i).line);
      // Both records are filled while reading the name, and only the one that fits kind is stored
      // below.
      UniformDecl uniform;
      AttributeDecl attribute;
      uniform.name = attribute.name = tok(i).text;
      uniform.line = attribute.line = tok(i).line;
      uniform.typeName = typeName;
      uniform.type = type;
      st.nameTokens.push_back(i);
      // Keeps arraySlots the same length as nameTokens. The entry stays npos for a plain name or a
      // sized array, and only "[]" replaces it with the index of its ']'.
      st.arraySlots.push_back(std::string::npos);
      ++i;
      if (isPunct(i, '[')) {
        if (isPunct(i + 1, ']')) {
          uniform.arrayLength = -1;
          st.arraySlots.back() = i + 1;
          i += 2;
        } else if (tok(i + 1).kind == Token::Number && isPunct(i + 2, ']') &&
                   arrayLength(tok(i + 1).text) > 0) {
          uniform.arrayLength = arrayLength(tok(i + 1).text);
          i += 3;
        } else {
          return fail("the length of array '" + uniform.name +
                          "' must be a number, or left empty to take it from a connected array",
                      uniform.line);
        }
        if (kind == Statement::Attribute)
          return fail("attribute '" + uniform.name + "' cannot be an array", uniform.line);
      }
      if (isPunct(i, ':') &&
          !parseAnnotation(st, kind, kind == Statement::Uniform ? &uniform : nullptr, &attribute))
        return false;
      // Skips an initialiser, taking brackets whole so that the commas in "vec3(1, 0, 0)" do not
      // end the declarator. Its text stays in the statement's range.
      if (isPunct(i, '=')) {
        while (tok(i).kind != Token::End && !isPunct(i, ',') && !isPunct(i, ';')) {
          if (isOpen(tok(i))) {
            if (!skipBalanced(i)) return false;
          } else {
            ++i;
          }
        }
      }
      if (kind == Statement::Uniform) {
        if (m.findUniform(uniform.name))
          return fail("parameter '" + uniform.name + "' is declared twice", uniform.line);
        // An index rather than a pointer, because the vector may move its elements as later
        // parameters are added.
        st.uniforms.push_back(static_cast<int>(m.uniforms.size()));
        m.uniforms.push_back(uniform);
      } else {
        st.uniforms.push_back(static_cast<int>(m.attributes.size()));
        m.attributes.push_back(attribute);
      }
      if (isPunct(i, ',')) {
        ++i;
        continue;
      }
      if (isPunct(i, ';')) {
        ++i;
        break;
      }
      // At the end of the file the line of the type is reported, since the End token may lie well
      // below the unfinished declaration.
      return fail("expected ';' after the declaration of '" + uniform.name + "'",
                  tok(i).kind == Token::End ? typeLine : tok(i).line);
    }
    st.end = i;
    m.statements.push_back(st);
    return true;
  }

  // The members of an interface or implementation body, up to its closing brace. Each member
  // is a function: a declaration ending in ';' or a definition with a body.
  bool parseMembers(const std::string& owner, bool definitions, std::vector<std::string>& names,
                    std::vector<size_t>& nameTokens, std::vector<size_t>* memberBegins) {
    // Starts just after the '{' and stops on the '}', which the caller steps over. An empty body
    // succeeds with no names: parseInterface refuses that itself, and for an implementation
    // resolve reports the missing method.
    while (!isPunct(i, '}')) {
      size_t memberStart = i;
      if (memberBegins) memberBegins->push_back(i);
      // Skips the return type and any qualifiers. In "vec3 shade(vec3 n);" the scan stops on '('
      // and the token before it, "shade", is the name. A variable such as "float x;" stops on ';'
      // and is refused below.
      while (tok(i).kind != Token::End && !isPunct(i, '(') && !isPunct(i, ';') &&
             !isPunct(i, '}') && !isPunct(i, '{'))
        ++i;
      if (tok(i).kind == Token::End)
        return fail("unexpected end of file inside '" + owner + "'", tok(memberStart).line);
      if (!isPunct(i, '(') || i == memberStart || tok(i - 1).kind != Token::Identifier)
        return fail("'" + owner + "' may hold only functions", tok(i).line);
      // Overloads are not refused: each one adds its name again, and names and nameTokens stay in
      // step.
      names.push_back(tok(i - 1).text);
      nameTokens.push_back(i - 1);
      if (!skipBalanced(i)) return false;
      if (definitions) {
        if (!isPunct(i, '{'))
          return fail("function '" + names.back() + "' of '" + owner + "' needs a body",
                      tok(i).line);
        if (!skipBalanced(i)) return false;
      } else {
        if (!isPunct(i, ';'))
          return fail("method '" + names.back() + "' of interface '" + owner +
                          "' is declared without a body, ending in ';'",
                      tok(i).line);
        ++i;
      }
    }
    return true;
  }

  bool parseInterface() {
    Statement st;
    st.kind = Statement::Interface;
    st.begin = i;
    InterfaceDecl decl;
    decl.name = tok(i + 1).text;
    decl.line = tok(i).line;
    if (m.findInterface(decl.name))
      return fail("interface '" + decl.name + "' is declared twice", decl.line);
    // Past "interface", the name and '{', all three already checked by run.
    i += 3;
    if (!parseMembers(decl.name, false, decl.methods, st.methodNameTokens, &st.methodBegins))
      return false;
    if (decl.methods.empty())
      return fail("interface '" + decl.name + "' has no methods", decl.line);
    ++i;  // '}'
    // The ';' after the closing brace is optional and belongs to the statement when present.
    if (isPunct(i, ';')) ++i;
    st.end = i;
    st.declaration = static_cast<int>(m.interfaces.size());
    m.interfaces.push_back(decl);
    m.statements.push_back(st);
    return true;
  }

  // Once the whole file is read: the interface types of parameters and the interfaces of
  // implementations, so that neither has to follow the interface's declaration.
  bool resolve() {
    for (UniformDecl& uniform : m.uniforms) {
      if (!m.findInterface(uniform.typeName)) continue;
      // Replaces the type guessed from the name alone, which knows nothing of interfaces.
      uniform.type = ValueType{ValueType::Interface, 0, 0};
      // Refuses both a declared length and the -1 of an unsized array.
      if (uniform.arrayLength != 0)
        return fail("interface parameter '" + uniform.name + "' cannot be an array", uniform.line);
    }
    for (const ImplementationDecl& decl : m.implementations) {
      const InterfaceDecl* interface = m.findInterface(decl.interfaceName);
      if (!interface)
        return fail("implementation '" + decl.name + "' names '" + decl.interfaceName +
                        "', which is not an interface of this file",
                    decl.line);
      // Methods are matched by name only, not by parameters or return type. An implementation may
      // define extra functions: with methods a and b it satisfies an interface that asks for a,
      // while b alone fails for lack of a.
      std::set<std::string> defined(decl.methods.begin(), decl.methods.end());
      for (const std::string& method : interface->methods)
        if (!defined.count(method))
          return fail("implementation '" + decl.name + "' lacks method '" + method +
                          "' of interface '" + interface->name + "'",
                      decl.line);
    }
    return true;
  }

  bool parseImplementation() {
    Statement st;
    st.kind = Statement::Implementation;
    st.begin = i;
    ImplementationDecl decl;
    decl.name = tok(i + 1).text;
    decl.line = tok(i).line;
    // run has checked only the name and the ':', so the rest of the header is checked here and a
    // malformed one gives an error instead of passing through as GLSL.
    if (tok(i + 3).kind != Token::Identifier || !isPunct(i + 4, '{'))
      return fail("expected 'implementation " + decl.name + " : Interface { ... }'", decl.line);
    decl.interfaceName = tok(i + 3).text;
    if (m.findImplementation(decl.name))
      return fail("implementation '" + decl.name + "' is declared twice", decl.line);
    i += 5;
    // bodyBegin and bodyEnd leave out the braces, so the range holds just the function
    // definitions.
    st.bodyBegin = i;
    if (!parseMembers(decl.name, true, decl.methods, st.methodNameTokens, nullptr)) return false;
    st.bodyEnd = i;
    ++i;  // '}'
    if (isPunct(i, ';')) ++i;
    st.end = i;
    st.declaration = static_cast<int>(m.implementations.size());
    m.implementations.push_back(decl);
    m.statements.push_back(st);
    return true;
  }
};

}  // namespace

// Tries the exact names first and then the sampler prefixes, which cover the many sampler types
// without a row for each. Any other name gives the default: Opaque with no components.
ValueType glslValueType(const std::string& typeName) {
  for (const TypeRow& row : typeTable)
    if (typeName == row.name) return ValueType{row.kind, row.components, row.columns};
  if (startsWith(typeName, "sampler") || startsWith(typeName, "isampler") ||
      startsWith(typeName, "usampler"))
    return ValueType{ValueType::Sampler, 1, 0};
  return ValueType{};
}

// The pointer leads into the vector and holds only until that vector next grows or the module is
// reset. The same is true of the two lookups below.
const UniformDecl* Module::findUniform(const std::string& name) const {
  for (const UniformDecl& u : uniforms)
    if (u.name == name) return &u;
  return nullptr;
}

const InterfaceDecl* Module::findInterface(const std::string& name) const {
  for (const InterfaceDecl& d : interfaces)
    if (d.name == name) return &d;
  return nullptr;
}

const ImplementationDecl* Module::findImplementation(const std::string& name) const {
  for (const ImplementationDecl& d : implementations)
    if (d.name == name) return &d;
  return nullptr;
}

bool parseModule(const std::string& source, bool vertexStage, Module& module, std::string& error,
                 int& errorLine) {
  // Clears whatever an earlier parse left, so a module can be reused. After a failure its contents
  // are partial; after success error and errorLine are left as the caller had them.
  module = Module();
  if (!tokenize(source, module.tokens, error, errorLine)) return false;
  Parser parser(module, vertexStage, error, errorLine);
  return parser.run();
}

}  // namespace vesk
