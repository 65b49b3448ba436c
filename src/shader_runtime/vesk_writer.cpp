// Writes the GLSL for one compile of a parsed Vesk module: the version line, the defines of
// the compile options, then the source with annotations removed, unsized arrays sized,
// parameters renamed per stage and each interface parameter replaced by the functions of its
// connected implementation. Keeps a map from every output line back to its source line.
#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include "shader_runtime/vesk_front_end.h"

namespace vesk {

std::string glslUniformName(const std::string& name, bool vertexStage) {
  return (vertexStage ? "vesk_v_" : "vesk_f_") + name;
}

namespace {

std::string methodFunctionName(const std::string& parameter, const std::string& method) {
  return "vesk_" + parameter + "_" + method;
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Writer {
 public:
  Writer(const Module& module, bool vertexStage, const Specialisation& specialisation,
         GlslOutput& output, std::string& error, int& errorLine)
      : m(module),
        vertex(vertexStage),
        specialisation(specialisation),
        out(output),
        error(error),
        errorLine(errorLine) {}

  bool run() {
    out = GlslOutput();
    if (!collectNames()) return false;
    size_t first = 0;
    if (m.hasVersion) {
      emitToken(0, m.tokens[0].text);
      append("\n", 0);
      first = 1;
    } else {
      append("#version 120\n", 0);
    }
    for (const std::string& define : specialisation.defines) {
      std::string line = define;
      size_t eq = line.find('=');
      if (eq != std::string::npos) line[eq] = ' ';
      append("#define " + line + "\n", 0);
    }
    const std::vector<bool> unused = unusedFunctions();
    for (size_t n = 0; n < m.statements.size(); ++n) {
      const Statement& st = m.statements[n];
      if (st.end <= first) continue;
      bool ok = true;
      switch (st.kind) {
        case Statement::Pass:
          // Left out whole: the line map, not blank lines, keeps the driver's lines traceable,
          // and the driver's preprocessor reads every line it is given.
          if (!unused[n]) ok = emitRange(st.begin, st.end, nullptr, nullptr);
          break;
        case Statement::Interface: emitInterface(st); break;
        case Statement::Implementation: ok = emitImplementation(st); break;
        case Statement::Uniform:
        case Statement::Attribute: emitDeclaration(st); break;
      }
      if (!ok) return false;
    }
    emitTriviaOnly(m.tokens.size() - 1, m.tokens.size());
    return true;
  }

 private:
  const Module& m;
  bool vertex;
  const Specialisation& specialisation;
  GlslOutput& out;
  std::string& error;
  int& errorLine;
  bool lineMapped = false;
  std::map<std::string, std::string> renames;  // parameter -> GLSL name
  std::map<std::string, const InterfaceDecl*> interfaceParameters;

  bool fail(const std::string& message, int line) {
    error = message;
    errorLine = line;
    return false;
  }

  bool collectNames() {
    for (const UniformDecl& u : m.uniforms) {
      if (u.type.kind == ValueType::Interface) {
        auto connected = specialisation.implementations.find(u.name);
        if (connected == specialisation.implementations.end())
          return fail("interface parameter '" + u.name +
                          "' is not connected to an implementation of '" + u.typeName + "'",
                      u.line);
        const ImplementationDecl* impl = m.findImplementation(connected->second);
        if (!impl) return fail("no implementation named '" + connected->second + "'", u.line);
        if (impl->interfaceName != u.typeName)
          return fail("implementation '" + impl->name + "' of '" + impl->interfaceName +
                          "' cannot serve parameter '" + u.name + "' of interface '" + u.typeName +
                          "'",
                      u.line);
        interfaceParameters[u.name] = m.findInterface(u.typeName);
        for (const std::string& method : m.findInterface(u.typeName)->methods)
          out.spellings[methodFunctionName(u.name, method)] = u.name + "." + method;
        continue;
      }
      if (u.arrayLength < 0 && !specialisation.arrayLengths.count(u.name))
        return fail("array parameter '" + u.name +
                        "' has no length: connect a shared array to it before compiling",
                    u.line);
      std::string glslName = glslUniformName(u.name, vertex);
      renames[u.name] = glslName;
      out.spellings[glslName] = u.name;
    }
    return true;
  }

  void append(const std::string& text, int line) {
    for (size_t from = 0; from < text.size();) {
      if (!lineMapped) {
        out.lineMap.push_back(line);
        lineMapped = true;
      }
      size_t end = text.find('\n', from);
      if (end == std::string::npos) {
        out.text.append(text, from, std::string::npos);
        return;
      }
      out.text.append(text, from, end + 1 - from);
      lineMapped = false;
      if (line) ++line;
      from = end + 1;
    }
  }

  void emitToken(size_t k, const std::string& text) {
    append(m.tokens[k].trivia, m.tokens[k].triviaLine);
    append(text, m.tokens[k].line);
  }

  void emitTriviaOnly(size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) append(m.tokens[k].trivia, m.tokens[k].triviaLine);
  }

  // The name of the function that a top-level statement defines ("float f(...) { ... }"), or
  // "" when it defines none.
  std::string definedFunction(const Statement& st) const {
    if (st.kind != Statement::Pass || st.end - st.begin < 4 || !isPunct(st.end - 1, '}')) return "";
    for (size_t k = st.begin; k + 1 < st.end; ++k) {
      const Token& t = m.tokens[k];
      if (t.kind == Token::Directive) return "";
      if (isPunct(k, '=') || isPunct(k, ';') || isPunct(k, '{')) return "";
      if (t.kind == Token::Identifier && isPunct(k + 1, '('))
        return t.text == "main" || t.text == "struct" ? "" : t.text;
    }
    return "";
  }

  // Adds the identifiers of tokens [begin, end), those inside directives included.
  void addNames(size_t begin, size_t end, std::set<std::string>& names) const {
    for (size_t k = begin; k < end; ++k) {
      const Token& t = m.tokens[k];
      if (t.kind == Token::Identifier) names.insert(t.text);
      if (t.kind != Token::Directive) continue;
      for (size_t p = 0; p < t.text.size();) {
        size_t q = p;
        while (q < t.text.size() && isIdentifierChar(t.text[q])) ++q;
        if (q > p) names.insert(t.text.substr(p, q - p));
        p = q + 1;
      }
    }
  }

  // The top-level functions that nothing emitted calls: neither main, nor the connected
  // implementations, nor any declaration, nor a function they call. A source that holds many
  // implementations and their helpers compiles only what one program uses.
  std::vector<bool> unusedFunctions() const {
    std::vector<bool> unused(m.statements.size(), false);
    std::vector<std::string> defines(m.statements.size());
    std::set<std::string> used;
    std::set<std::string> connected;
    for (const auto& entry : specialisation.implementations) connected.insert(entry.second);
    for (size_t n = 0; n < m.statements.size(); ++n) {
      const Statement& st = m.statements[n];
      defines[n] = definedFunction(st);
      if (!defines[n].empty()) continue;
      if (st.kind == Statement::Implementation) {
        if (connected.count(m.implementations[st.declaration].name))
          addNames(st.bodyBegin, st.bodyEnd, used);
        continue;
      }
      addNames(st.begin, st.end, used);
    }
    std::vector<bool> reached(m.statements.size(), false);
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t n = 0; n < m.statements.size(); ++n) {
        if (defines[n].empty() || reached[n] || !used.count(defines[n])) continue;
        reached[n] = grew = true;
        addNames(m.statements[n].begin, m.statements[n].end, used);
      }
    }
    for (size_t n = 0; n < m.statements.size(); ++n) unused[n] = !defines[n].empty() && !reached[n];
    return unused;
  }

  // Only the line breaks of the tokens and their trivia: the lines stay where they were while
  // the driver reads none of the text (an update source holds a hundred implementations that
  // a program does not use).
  bool isPunct(size_t k, char c) const {
    return k < m.tokens.size() && m.tokens[k].kind == Token::Punctuation &&
           m.tokens[k].text[0] == c;
  }

  // Renames parameters inside a #define body, so macros may name them.
  std::string renameInDirective(const std::string& text) const {
    size_t p = 1;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (text.compare(p, 6, "define") != 0) return text;
    p += 6;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    while (p < text.size() && isIdentifierChar(text[p])) ++p;  // the macro's own name
    std::set<std::string> macroParameters;
    if (p < text.size() && text[p] == '(') {
      size_t close = text.find(')', p);
      if (close == std::string::npos) return text;
      for (size_t q = p; q < close;) {
        size_t r = q;
        while (r < close && isIdentifierChar(text[r])) ++r;
        if (r > q) macroParameters.insert(text.substr(q, r - q));
        q = r + 1;
      }
      p = close;
    }
    std::string result = text.substr(0, p);
    while (p < text.size()) {
      if (isIdentifierChar(text[p])) {
        size_t q = p;
        while (q < text.size() && isIdentifierChar(text[q])) ++q;
        std::string word = text.substr(p, q - p);
        auto it = renames.find(word);
        bool member = p > 0 && text[p - 1] == '.';
        bool keep = member || macroParameters.count(word) ||
                    std::isdigit(static_cast<unsigned char>(word[0]));
        result += it != renames.end() && !keep ? it->second : word;
        p = q;
      } else {
        result += text[p++];
      }
    }
    return result;
  }

  // Emits ordinary GLSL, renaming parameters and interface calls. With a parameter and an
  // implementation, the implementation's own functions take that parameter's names.
  bool emitRange(size_t begin, size_t end, const std::string* parameter,
                 const ImplementationDecl* impl) {
    int depth = 0;
    int structDepth = -1;  // brace depth at which the struct body being walked opened
    bool pendingStruct = false;
    for (size_t k = begin; k < end; ++k) {
      const Token& t = m.tokens[k];
      if (t.kind == Token::Directive) {
        emitToken(k, renameInDirective(t.text));
        continue;
      }
      if (t.kind == Token::Punctuation) {
        if (t.text == "{") {
          if (pendingStruct && structDepth < 0) structDepth = depth;
          pendingStruct = false;
          ++depth;
        } else if (t.text == "}") {
          --depth;
          if (depth == structDepth) structDepth = -1;
        }
        emitToken(k, t.text);
        continue;
      }
      if (t.kind != Token::Identifier) {
        emitToken(k, t.text);
        continue;
      }
      if (t.text == "struct") pendingStruct = true;
      bool member = k > 0 && isPunct(k - 1, '.');
      bool call = isPunct(k + 1, '(');
      if (impl && !member && call) {
        bool own = false;
        for (const std::string& method : impl->methods) own = own || method == t.text;
        if (own) {
          emitToken(k, methodFunctionName(*parameter, t.text));
          continue;
        }
      }
      auto interface = interfaceParameters.find(t.text);
      if (!member && interface != interfaceParameters.end()) {
        if (!(isPunct(k + 1, '.') && k + 2 < end && m.tokens[k + 2].kind == Token::Identifier))
          return fail("interface parameter '" + t.text + "' can only call its methods, as in " +
                          t.text + "." + interface->second->methods[0] + "(...)",
                      t.line);
        const std::string& method = m.tokens[k + 2].text;
        bool known = false;
        for (const std::string& name : interface->second->methods) known = known || name == method;
        if (!known)
          return fail("interface '" + interface->second->name + "' has no method '" + method + "'",
                      m.tokens[k + 2].line);
        emitToken(k, methodFunctionName(t.text, method));
        k += 2;
        continue;
      }
      auto rename = renames.find(t.text);
      if (!member && structDepth < 0 && rename != renames.end()) {
        emitToken(k, rename->second);
        continue;
      }
      emitToken(k, t.text);
    }
    return true;
  }

  // The interface itself leaves no GLSL; in its place go the prototypes of the functions that
  // stand for each connected parameter's methods, so that code may call them before the
  // implementation's body appears. They share the interface's last line: no line moves.
  void emitInterface(const Statement& st) {
    emitTriviaOnly(st.begin, st.end);
    const InterfaceDecl& interface = m.interfaces[st.declaration];
    for (const UniformDecl& u : m.uniforms) {
      if (u.type.kind != ValueType::Interface || u.typeName != interface.name) continue;
      for (size_t method = 0; method < st.methodBegins.size(); ++method) {
        std::string prototype;
        for (size_t k = st.methodBegins[method]; !isPunct(k, ';'); ++k)
          prototype +=
              " " + (k == st.methodNameTokens[method] ? methodFunctionName(u.name, m.tokens[k].text)
                                                      : m.tokens[k].text);
        append(prototype + ";", m.tokens[st.end - 1].line);
      }
    }
  }

  // A connected implementation's body once for each parameter it serves; an implementation
  // that serves none is left out whole, as unused functions are.
  bool emitImplementation(const Statement& st) {
    const ImplementationDecl& impl = m.implementations[st.declaration];
    bool started = false;
    for (const UniformDecl& u : m.uniforms) {
      auto connected = specialisation.implementations.find(u.name);
      if (u.type.kind != ValueType::Interface ||
          connected == specialisation.implementations.end() || connected->second != impl.name)
        continue;
      if (!started) emitTriviaOnly(st.begin, st.bodyBegin);
      started = true;
      if (!emitRange(st.bodyBegin, st.bodyEnd, &u.name, &impl)) return false;
    }
    if (started) emitTriviaOnly(st.bodyEnd, st.end);
    return true;
  }

  void emitDeclaration(const Statement& st) {
    bool uniform = st.kind == Statement::Uniform;
    if (uniform && m.uniforms[st.uniforms[0]].type.kind == ValueType::Interface) {
      emitTriviaOnly(st.begin, st.end);
      return;
    }
    std::set<size_t> dropped(st.dropped.begin(), st.dropped.end());
    for (size_t k = st.begin; k < st.end; ++k) {
      if (dropped.count(k)) {
        if (m.tokens[k].trivia.find('\n') != std::string::npos) emitTriviaOnly(k, k + 1);
        continue;
      }
      std::string text = m.tokens[k].text;
      for (size_t d = 0; d < st.nameTokens.size(); ++d) {
        if (!uniform) break;
        const UniformDecl& u = m.uniforms[st.uniforms[d]];
        if (k == st.nameTokens[d]) text = renames.at(u.name);
        if (k == st.arraySlots[d])
          text = std::to_string(specialisation.arrayLengths.at(u.name)) + text;
      }
      emitToken(k, text);
    }
  }
};

}  // namespace

bool writeGlsl(const Module& module, bool vertexStage, const Specialisation& specialisation,
               GlslOutput& output, std::string& error, int& errorLine) {
  Writer writer(module, vertexStage, specialisation, output, error, errorLine);
  return writer.run();
}

namespace {

// Replaces generated names by their source spelling, whole words only.
std::string respell(const std::string& text, const std::map<std::string, std::string>& spellings) {
  std::string result;
  size_t p = 0;
  while (p < text.size()) {
    if (isIdentifierChar(text[p])) {
      size_t q = p;
      while (q < text.size() && isIdentifierChar(text[q])) ++q;
      std::string word = text.substr(p, q - p);
      auto it = spellings.find(word);
      result += it != spellings.end() ? it->second : word;
      p = q;
    } else {
      result += text[p++];
    }
  }
  return result;
}

struct LogPattern {
  std::regex pattern;
  int lineGroup;
};

}  // namespace

std::string mapDriverLog(const std::string& log, const std::string& path,
                         const GlslOutput& output) {
  // Mesa "0:12(5): ...", NVIDIA "0(12) : ...", AMD and Intel "ERROR: 0:12: ...".
  static const LogPattern patterns[] = {
      {std::regex(R"(^()\d+:(\d+)(\(\d+\).*)$)"), 2},
      {std::regex(R"(^()\d+\((\d+)\)(.*)$)"), 2},
      {std::regex(R"(^((?:ERROR|WARNING): )\d+:(\d+)(:.*)$)"), 2},
  };
  std::string result;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch match;
    for (const LogPattern& p : patterns) {
      if (!std::regex_match(line, match, p.pattern)) continue;
      // A number past the output's lines (whatever its size) maps to no source line.
      const std::string digits = match[p.lineGroup].str();
      const size_t outputLine = digits.size() <= 9 ? std::stoul(digits) : 0;
      const int sourceLine = outputLine >= 1 && outputLine <= output.lineMap.size()
                                 ? output.lineMap[outputLine - 1]
                                 : 0;
      line = match[1].str() + path + ":" + std::to_string(sourceLine) + match[3].str();
      break;
    }
    result += respell(line, output.spellings);
    result += '\n';
    start = end + 1;
  }
  return result;
}

}  // namespace vesk
