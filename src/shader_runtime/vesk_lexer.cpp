// Splits a Vesk source into tokens that keep their leading whitespace and comments, so that
// the writer can give back the source text unchanged wherever it does not rewrite anything.
// It knows identifiers, numbers, single punctuation characters and preprocessor lines; it
// does not know GLSL's keywords or operators.
#include <cctype>

#include <utility>

#include "shader_runtime/vesk_front_end.h"

namespace vesk {
namespace {

bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

class Lexer {
 public:
  explicit Lexer(const std::string& source) : src(source) {}

  bool run(std::vector<Token>& tokens, std::string& error, int& errorLine) {
    atLineStart = true;
    while (true) {
      Token token;
      token.triviaLine = line;
      if (!readTrivia(token.trivia, error, errorLine)) return false;
      token.line = line;
      if (pos >= src.size()) {
        token.kind = Token::End;
        tokens.push_back(std::move(token));
        return true;
      }
      readToken(token);
      tokens.push_back(std::move(token));
    }
  }

 private:
  const std::string& src;
  size_t pos = 0;
  int line = 1;
  bool atLineStart = true;

  void take(std::string& into) {
    char c = src[pos++];
    into += c;
    if (c == '\n') {
      ++line;
      atLineStart = true;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      atLineStart = false;
    }
  }

  bool readTrivia(std::string& trivia, std::string& error, int& errorLine) {
    while (pos < src.size()) {
      char c = src[pos];
      char next = pos + 1 < src.size() ? src[pos + 1] : '\0';
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        take(trivia);
      } else if (c == '/' && next == '/') {
        bool wasLineStart = atLineStart;
        while (pos < src.size() && src[pos] != '\n') take(trivia);
        atLineStart = wasLineStart;
      } else if (c == '/' && next == '*') {
        int startLine = line;
        bool wasLineStart = atLineStart;
        take(trivia);
        take(trivia);
        while (pos < src.size() &&
               !(src[pos] == '*' && pos + 1 < src.size() && src[pos + 1] == '/'))
          take(trivia);
        if (pos >= src.size()) {
          error = "unterminated comment";
          errorLine = startLine;
          return false;
        }
        take(trivia);
        take(trivia);
        // A comment does not end the stretch of blanks that lets a line start with '#'.
        if (wasLineStart) atLineStart = true;
      } else {
        return true;
      }
    }
    return true;
  }

  void readToken(Token& token) {
    char c = src[pos];
    if (c == '#' && atLineStart) {
      token.kind = Token::Directive;
      // NOTE: a directive runs to the end of its line; a backslash before the newline joins
      // the next line.
      while (pos < src.size() && src[pos] != '\n') {
        if (src[pos] == '\\' && pos + 1 < src.size() && src[pos + 1] == '\n')
          take(token.text);
        else if (src[pos] == '\\' && pos + 2 < src.size() && src[pos + 1] == '\r' &&
                 src[pos + 2] == '\n') {
          take(token.text);
          take(token.text);
        }
        take(token.text);
      }
      return;
    }
    if (isIdentifierStart(c)) {
      token.kind = Token::Identifier;
      while (pos < src.size() && isIdentifierChar(src[pos])) take(token.text);
      return;
    }
    if (isDigit(c) || (c == '.' && pos + 1 < src.size() && isDigit(src[pos + 1]))) {
      token.kind = Token::Number;
      while (pos < src.size()) {
        char d = src[pos];
        bool exponentSign = (d == '+' || d == '-') && !token.text.empty() &&
                            (token.text.back() == 'e' || token.text.back() == 'E') &&
                            token.text.find_first_of("xX") == std::string::npos;
        if (!isIdentifierChar(d) && d != '.' && !exponentSign) break;
        take(token.text);
      }
      return;
    }
    token.kind = Token::Punctuation;
    take(token.text);
  }
};

}  // namespace

bool tokenize(const std::string& source, std::vector<Token>& tokens, std::string& error,
              int& errorLine) {
  tokens.clear();
  // NOTE: about one token in four characters; the update source holds over ten thousand.
  tokens.reserve(source.size() / 3 + 1);
  Lexer lexer(source);
  return lexer.run(tokens, error, errorLine);
}

}  // namespace vesk
