// Opcode templates of the disassembler, one text per opcode in a small template language
// (see TDisAsm.cpp for the escapes). Held as data so the maps can be read and checked by eye.
#pragma once

#include <cstddef>

namespace scryer {

// 0-255 one-byte opcodes, 256-511 the opcodes after 0F, then eight entries per opcode group
// (selected by the ModRM reg field) in the order of kGroupLetters.
extern const char* const kOpcodeTemplates[];
extern const size_t kOpcodeTemplateCount;

constexpr size_t kTwoByteBase = 256;
constexpr size_t kGroupBase = 512;

// Group names of "@g?" and "@h?" escapes, "ga" first; group i starts at kGroupBase + 8 * i.
extern const char* const kGroupNames[];
extern const size_t kGroupCount;

// x87 escapes D8-DF: per escape 8 memory forms (ModRM reg field) then 64 register forms
// (ModRM C0-FF).
constexpr size_t kFpuFormsPerEscape = 72;
extern const char* const kFpuTemplates[8 * kFpuFormsPerEscape];

} // namespace scryer
