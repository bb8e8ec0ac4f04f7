/*
 * Compiles a breakpoint condition into postfix code by recursive descent and runs that code on a
 * fixed-size stack against the CPU's registers, flags and logical memory. The parser emits each
 * operand as it is read and each operator after its right operand, tracking the stack depth the
 * code will reach; compile() refuses text deeper than kMaxDepth, so evaluate() can use a fixed
 * array. Precedence, lowest first: ||, &&, a single comparison, then + - & left to right, then
 * operands.
 */
#include "Break_Condition.h"

#include "Symbol_Table.h"
#include "Z180_CPU.h"

#include <array>
#include <cctype>

namespace {

enum : uint8_t { rA, rF, rB, rC, rD, rE, rH, rL, rI, rR };
enum : uint8_t { pAF, pBC, pDE, pHL, pIX, pIY, pSP, pPC, pAF_, pBC_, pDE_, pHL_ };

struct TName {
  const char* name;
  uint8_t kind;  // 0 register8, 1 register16, 2 flag
  uint8_t value;
};
// Names are matched case-blind in this order; flags carry their bit mask in F, e.g. ZF is 0x40.
constexpr TName kNames[] = {
    {"A", 0, rA},     {"F", 0, rF},     {"B", 0, rB},     {"C", 0, rC},     {"D", 0, rD},    {"E", 0, rE},
    {"H", 0, rH},     {"L", 0, rL},     {"I", 0, rI},     {"R", 0, rR},     {"AF", 1, pAF},  {"BC", 1, pBC},
    {"DE", 1, pDE},   {"HL", 1, pHL},   {"IX", 1, pIX},   {"IY", 1, pIY},   {"SP", 1, pSP},  {"PC", 1, pPC},
    {"AF'", 1, pAF_}, {"BC'", 1, pBC_}, {"DE'", 1, pDE_}, {"HL'", 1, pHL_}, {"SF", 2, 0x80}, {"ZF", 2, 0x40},
    {"HF", 2, 0x10},  {"PF", 2, 0x04},  {"NF", 2, 0x02},  {"CF", 2, 0x01},
};

// Upper-cases only the text side, as every name in kNames is already upper-case; both must end
// together, so "A" does not match "AF".
bool sameNoCase(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && !b[i];
}

}  // namespace

// Recursive descent over the text, writing postfix code as it goes.
class TConditionParser {
 public:
  TConditionParser(std::string_view text, const TSymbolTable* symbols, TBreakCondition& out)
      : text_(text), symbols_(symbols), out_(out) {}

  // Succeeds only when the whole text is one expression; trailing text reports the first
  // unexpected character.
  bool parse(std::string& error) {
    if (!orExpression()) {
      error = error_;
      return false;
    }
    skipBlanks();
    if (pos_ < text_.size()) {
      fail("unerwartetes \"" + std::string(text_.substr(pos_, 1)) + "\"");
      error = error_;
      return false;
    }
    if (maxDepth_ > TBreakCondition::kMaxDepth) {
      // Depth belongs to the whole expression, so this error points at column 1.
      pos_ = 0;
      fail("Ausdruck zu tief verschachtelt");
      error = error_;
      return false;
    }
    return true;
  }

 private:
  using TOp = TBreakCondition::TOp;

  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool take(std::string_view token) {
    skipBlanks();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  // Keeps only the first message, so the inner failure is not overwritten by callers returning
  // false after it; columns count from 1.
  bool fail(const std::string& message) {
    if (error_.empty()) error_ = "Spalte " + std::to_string(pos_ + 1) + ": " + message;
    return false;
  }
  // Tracks what evaluate()'s stack will hold: operands push one, ByteAt replaces the top, binary
  // operators pop two and push one. For "B == 0 && (HL) == 0D" the code is B 0 == HL ByteAt 0D ==
  // && and the depth peaks at 3.
  void emit(TOp op, uint8_t which = 0, uint32_t value = 0) {
    out_.code_.push_back({op, which, value});
    switch (op) {
      case TOp::Number:
      case TOp::Register8:
      case TOp::Register16:
      case TOp::Flag:
        if (++depth_ > maxDepth_) maxDepth_ = depth_;
        break;
      case TOp::ByteAt: break;
      default: --depth_; break;  // two operands, one result
    }
  }

  bool orExpression() {
    if (!andExpression()) return false;
    while (take("||")) {
      if (!andExpression()) return false;
      emit(TOp::LogicalOr);
    }
    return true;
  }
  bool andExpression() {
    if (!comparison()) return false;
    while (take("&&")) {
      if (!comparison()) return false;
      emit(TOp::LogicalAnd);
    }
    return true;
  }
  bool comparison() {
    if (!sum()) return false;
    static constexpr std::pair<const char*, TOp> kComparisons[] = {
        {"==", TOp::Equal},        {"!=", TOp::NotEqual}, {"<=", TOp::LessEqual},
        {">=", TOp::GreaterEqual}, {"<", TOp::Less},      {">", TOp::Greater},
    };
    // "<=" and ">=" come before "<" and ">" so the longer operator is taken whole. A second
    // comparison in a row is not consumed here, and parse() reports it as unexpected.
    for (const auto& [token, op] : kComparisons) {
      if (!take(token)) continue;
      if (!sum()) return false;
      emit(op);
      return true;
    }
    return true;
  }
  bool sum() {
    if (!primary()) return false;
    for (;;) {
      skipBlanks();
      TOp op;
      if (take("+"))
        op = TOp::Add;
      else if (take("-"))
        op = TOp::Sub;
      else if (text_.substr(pos_, 2) != "&&" && take("&"))
        op = TOp::And;
      else
        return true;
      if (!primary()) return false;
      emit(op);
    }
  }
  bool primary() {
    skipBlanks();
    if (pos_ >= text_.size()) return fail("Wert fehlt");
    if (take("(")) {
      if (++nesting_ > TBreakCondition::kMaxNesting) {
        // Steps back so the column points at the "(" that went too deep.
        --pos_;
        return fail("Ausdruck zu tief verschachtelt");
      }
      if (!orExpression()) return false;
      --nesting_;
      if (!take(")")) return fail("\")\" fehlt");
      // Parentheses always read memory: the inner value is the address, so "(HL)" is the byte at
      // HL and there is no plain grouping.
      emit(TOp::ByteAt);
      return true;
    }
    const size_t start = pos_;
    auto isWordChar = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
    };
    while (pos_ < text_.size() && isWordChar(text_[pos_])) ++pos_;
    // One trailing apostrophe is kept for the alternate pairs, e.g. "HL'".
    if (pos_ < text_.size() && text_[pos_] == '\'') ++pos_;  // AF' ...
    const std::string_view word = text_.substr(start, pos_ - start);
    if (word.empty()) return fail("Wert fehlt");
    // Words starting with a digit or "$" skip names and symbols and go straight to numbers, so
    // "0BCH" is a number while "BC" is the register.
    if (!std::isdigit(static_cast<unsigned char>(word[0])) && word[0] != '$') {
      for (const TName& n : kNames) {
        if (!sameNoCase(word, n.name)) continue;
        emit(n.kind == 0 ? TOp::Register8 : n.kind == 1 ? TOp::Register16 : TOp::Flag, n.value, n.value);
        return true;
      }
      if (symbols_) {
        if (std::optional<uint16_t> a = symbols_->find(word)) {
          emit(TOp::Number, 0, *a);
          return true;
        }
      }
    }
    if (std::optional<uint32_t> n = TSymbolTable::parseNumber(word, true); n && *n <= 0xFFFF) {
      emit(TOp::Number, 0, *n);
      return true;
    }
    // The column is reset to the start of the word.
    pos_ = start;
    return fail("unbekannter Name oder Zahl \"" + std::string(word) + "\"");
  }

  std::string_view text_;
  const TSymbolTable* symbols_;
  TBreakCondition& out_;
  size_t pos_ = 0;
  int depth_ = 0, maxDepth_ = 0;
  int nesting_ = 0;
  std::string error_;
};

std::optional<TBreakCondition> TBreakCondition::compile(std::string_view text, const TSymbolTable* symbols,
                                                        std::string& error) {
  TBreakCondition condition;
  condition.text_ = std::string(text);
  TConditionParser parser(text, symbols, condition);
  if (!parser.parse(error)) return std::nullopt;
  return condition;
}

uint32_t TBreakCondition::evaluate(const TZ180Cpu& cpu) const {
  // kMaxDepth entries suffice because compile() refused deeper code.
  std::array<uint32_t, kMaxDepth> stack;
  int top = -1;
  for (const TInstruction& in : code_) {
    switch (in.op) {
      case TOp::Number: stack[size_t(++top)] = in.value; break;
      case TOp::Register8: {
        uint8_t v = 0;
        switch (in.which) {
          case rA: v = cpu.AF.b.h; break;
          case rF: v = cpu.AF.b.l; break;
          case rB: v = cpu.BC.b.h; break;
          case rC: v = cpu.BC.b.l; break;
          case rD: v = cpu.DE.b.h; break;
          case rE: v = cpu.DE.b.l; break;
          case rH: v = cpu.HL.b.h; break;
          case rL: v = cpu.HL.b.l; break;
          case rI: v = cpu.I; break;
          default: v = cpu.R; break;
        }
        stack[size_t(++top)] = v;
        break;
      }
      case TOp::Register16: {
        uint16_t v = 0;
        switch (in.which) {
          case pAF: v = cpu.AF.w; break;
          case pBC: v = cpu.BC.w; break;
          case pDE: v = cpu.DE.w; break;
          case pHL: v = cpu.HL.w; break;
          case pIX: v = cpu.IX; break;
          case pIY: v = cpu.IY; break;
          case pSP: v = cpu.SP; break;
          case pPC: v = cpu.PC; break;
          case pAF_: v = cpu.AF_.w; break;
          case pBC_: v = cpu.BC_.w; break;
          case pDE_: v = cpu.DE_.w; break;
          default: v = cpu.HL_.w; break;
        }
        stack[size_t(++top)] = v;
        break;
      }
      case TOp::Flag: stack[size_t(++top)] = (cpu.AF.b.l & in.value) != 0; break;
      // Replaces the address on top with the byte there, read through the MMU by peekLogical.
      case TOp::ByteAt: stack[size_t(top)] = cpu.peekLogical(uint16_t(stack[size_t(top)])); break;
      default: {
        const uint32_t b = stack[size_t(top--)];
        uint32_t& a = stack[size_t(top)];
        switch (in.op) {
          // Arithmetic wraps to 16 bits, e.g. 0 - 1 gives 0xFFFF; comparisons and the logical
          // operators leave 0 or 1.
          case TOp::Add: a = (a + b) & 0xFFFF; break;
          case TOp::Sub: a = (a - b) & 0xFFFF; break;
          case TOp::And: a = a & b; break;
          case TOp::Equal: a = a == b; break;
          case TOp::NotEqual: a = a != b; break;
          case TOp::Less: a = a < b; break;
          case TOp::LessEqual: a = a <= b; break;
          case TOp::Greater: a = a > b; break;
          case TOp::GreaterEqual: a = a >= b; break;
          case TOp::LogicalAnd: a = a != 0 && b != 0; break;
          default: a = a != 0 || b != 0; break;
        }
      }
    }
  }
  // Well-formed code leaves exactly one value; anything else evaluates to 0.
  return top == 0 ? stack[0] : 0;
}
