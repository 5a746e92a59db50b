#pragma once
// The server's own character tables, read from it by scripts/charset-tables (which writes
// IBCharSetTables.cpp): what each byte sequence of a set reads as, and where the bytes the
// server writes for a code point differ from reading backwards. IBCharSet.cpp builds on them.

#include <cstdint>

// A run of GB18030 four-byte sequences: the Count sequences from the linear Index read as the
// Count code points from CodePoint. The index of b1 b2 b3 b4 is
// (((b1 - 0x81) * 10 + b2 - 0x30) * 126 + b3 - 0x81) * 10 + b4 - 0x30.
struct TIBQuadRun {
  std::uint32_t Index;
  char32_t CodePoint;
  std::uint32_t Count;
};

// A code point the server writes otherwise than the first sequence that reads as it: its
// Length bytes (the first in the highest byte of Bytes); Length 0 when the server writes
// nothing for it, -1 when it refuses it.
struct TIBWriteDiff {
  char32_t CodePoint;
  std::int8_t Length;
  std::uint32_t Bytes;
};

struct TIBServerTable {
  int Id;
  const char16_t* Singles;  // 256 entries; 0xFFFF: the byte alone is no character
  // Pairs with a lead byte LeadLo..LeadHi and a trail byte TrailLo..TrailHi, lead by lead;
  // 0: not a character. Null for a set of one byte per character.
  const char16_t* Pairs;
  std::uint8_t LeadLo, LeadHi, TrailLo, TrailHi;
  const TIBQuadRun* Quads;  // in order of their index
  int QuadCount;
  const TIBWriteDiff* Writes;  // in order of their code point
  int WriteCount;
};

extern const TIBServerTable kIBServerTables[];
extern const int kIBServerTableCount;
