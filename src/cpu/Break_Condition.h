// TBreakCondition: when a breakpoint really stops, written as a small
// expression over the processor's state and compiled once, so that checking
// it when the breakpoint is reached reads registers and memory and nothing
// else (no parsing, no allocation).
//
// The language:
//   registers  A F B C D E H L I R, AF BC DE HL IX IY SP PC, the alternate
//              pairs AF' BC' DE' HL' (any case)
//   flags      SF ZF HF PF NF CF: 1 when set, 0 when clear (PF is P/V)
//   memory     (expr): the byte at a logical address, through the MMU, e.g.
//              (HL), (IX+5), (buffer), (0F102H)
//   numbers    hexadecimal like every address the debugger takes: 0x1F,
//              1FH, $1F, or plain 1F; a name wins over plain hexadecimal
//              digits ("BC" is the register, "0BCH" the number)
//   symbols    any name of the symbol table given to compile: its address
//   operators  + - & (16-bit arithmetic), == != < <= > >=, &&, ||;
//              && binds tighter than ||, both tighter than nothing else
//              needs; "A == 0D && (HL) != 0" reads as it says.
// A bare value holds when it is not 0 ("ZF", "(flag)").
//
// Typical use:
//   std::string error;
//   if (auto c = TBreakCondition::compile("B == 0 && (HL) == 0D", &symbols, error))
//     cpu.debug.setCondition(0x0473, *c);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TSymbolTable;
class TZ180Cpu;

class TBreakCondition {
 public:
  // The most parentheses one inside the other, and what that allows the
  // evaluation to keep on its stack.
  static constexpr int kMaxNesting = 16;
  static constexpr int kMaxDepth = 2 * kMaxNesting + 4;

  // The compiled expression, or nothing with error saying what and where
  // ("Spalte 7: ...").
  static std::optional<TBreakCondition> compile(std::string_view text, const TSymbolTable* symbols, std::string& error);

  uint32_t evaluate(const TZ180Cpu& cpu) const;
  bool holds(const TZ180Cpu& cpu) const { return evaluate(cpu) != 0; }
  const std::string& text() const { return text_; }

 private:
  friend class TConditionParser;
  enum class TOp : uint8_t {
    Number,  // value
    Register8,
    Register16,
    Flag,    // value = mask in F
    ByteAt,  // pops an address
    Add,
    Sub,
    And,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    LogicalAnd,
    LogicalOr,
  };
  struct TInstruction {
    TOp op;
    uint8_t which;  // register number
    uint32_t value;
  };
  std::vector<TInstruction> code_;  // postfix
  std::string text_;
};
