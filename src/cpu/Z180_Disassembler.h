// TZ180Disassembler: one Z180 instruction as text, with Zilog mnemonics.
//
// It decodes exactly as the processor's executors do: the instruction is as
// long as the bytes the processor consumes for it, and a slot the Z180 does
// not define (CB 30-37, the DD/FD forms on index halves or without the index
// register, the ED holes, DDCB/FDCB final bytes other than the (XY+d)
// operations) reads "TRAP", which is what the processor does with it; no Z80
// undocumented instruction is shown.
//
// Numbers are hexadecimal with the H suffix ("LD A,0FFH", "JP 1234H");
// relative jumps show their target address; bit numbers and interrupt modes
// are decimal.
//
// Given a symbol table, 16-bit operands read as names: jump and call
// targets and memory operands by the nearest label below ("CALL puts",
// "JP puts+3", "LD A,(ticks)"), 16-bit immediates only by a label at most
// kImmediateReach below ("LD HL,msg+2"; "LD BC,0200H" stays a number, it is
// likelier a count than a place). Without a table nothing is looked up.
//
// Typical use:
//   TZ180Instruction in = TZ180Disassembler::decodeAt(cpu, cpu.PC);
//   printf("%04X %s\n", cpu.PC, in.text.c_str());
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TSymbolTable;
class TZ180Cpu;

struct TZ180Instruction {
  // What the instruction may do to the flow of control; step over and step
  // out decide by it.
  enum class TFlow : uint8_t {
    Next,     // always continues with the next instruction
    Jump,     // JP, JR (also conditional), JP (HL/IX/IY)
    Call,     // CALL, CALL cc
    Restart,  // RST
    Return,   // RET, RET cc, RETI, RETN
    Loop,     // DJNZ
    Repeat,   // a repeating block instruction (LDIR ... OTDMR)
    Halt,     // HALT, SLP
    Trap,     // an undefined slot: the processor traps to 0000H
  };
  uint8_t length = 1;  // 1 to 4 bytes
  TFlow flow = TFlow::Next;
  std::string text;
};

class TZ180Disassembler {
 public:
  static constexpr int kMaxLength = 4;
  static constexpr uint16_t kImmediateReach = 0x10;

  // The instruction made of bytes (bytes beyond its length are ignored) at
  // logical address pc (for relative jump targets).
  static TZ180Instruction decode(const std::array<uint8_t, kMaxLength>& bytes, uint16_t pc,
                                 const TSymbolTable* symbols = nullptr);
  // The instruction at logical address pc, read through the MMU without
  // side effects.
  static TZ180Instruction decodeAt(const TZ180Cpu& cpu, uint16_t pc, const TSymbolTable* symbols = nullptr);
};
