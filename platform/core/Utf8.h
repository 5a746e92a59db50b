#pragma once
// UTF-8 text handling: the program's strings hold UTF-8, and whatever counts characters for a
// user steps over whole characters. Invalid bytes count as one character each (U+FFFD when
// decoded), so that stepping always advances and never splits a valid character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/SysUtils.h"

using UCS4String = std::u32string;

constexpr char32_t kReplacementChar = 0xFFFD;

// Byte length of the character starting at S[Pos] (1 for an invalid byte, 0 at the end).
std::size_t Utf8CharLen(std::string_view S, std::size_t Pos);
// Byte offset of the next / previous character boundary.
std::size_t Utf8Next(std::string_view S, std::size_t Pos);
std::size_t Utf8Prev(std::string_view S, std::size_t Pos);
// True when Pos is at a character boundary (or the end).
bool Utf8IsBoundary(std::string_view S, std::size_t Pos);
// Number of characters.
std::size_t Utf8Length(std::string_view S);
// Byte offset of character N (counted from 0); the byte length when N is past the end.
std::size_t Utf8OffsetOf(std::string_view S, std::size_t N);
// Character index of byte offset Pos (a position inside a character counts as that character).
std::size_t Utf8IndexOf(std::string_view S, std::size_t Pos);
// Characters [Start, Start + Count) counted from 0.
std::string Utf8Copy(std::string_view S, std::size_t Start, std::size_t Count = std::string::npos);

// Decodes the character at Pos and advances Pos past it.
char32_t Utf8Decode(std::string_view S, std::size_t& Pos);
// The character of the N bytes at Pos that Utf8CharLen measured there (U+FFFD for a byte that
// starts no well-formed sequence, and for N 0): a walk that knows each character's length
// decodes it without reading its bytes' form again.
inline char32_t Utf8DecodeOf(std::string_view S, std::size_t Pos, std::size_t N) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(S[Pos + i])); };
  switch (N) {
    case 1: return b(0) < 0x80 ? b(0) : kReplacementChar;
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return kReplacementChar;
  }
}
// Decodes the character before Pos and moves Pos back to its start (as Utf8Prev, then
// Utf8Decode there); 0 at 0.
char32_t Utf8DecodeBefore(std::string_view S, std::size_t& Pos);
// The first character of S, 0 for an empty text (a one-character setting as a code point).
char32_t Utf8FirstChar(std::string_view S);
// Appends the encoding of C (invalid code points become U+FFFD).
void Utf8Append(std::string& Out, char32_t C);
std::string Utf8Encode(char32_t C);
bool Utf8IsValid(std::string_view S);

WideString Utf8ToWide(std::string_view S);
std::string WideToUtf8(std::u16string_view W);
UCS4String Utf8ToUcs4(std::string_view S);
std::string Ucs4ToUtf8(std::u32string_view U);

// Unicode case mapping (simple, one code point to one, plus the full mappings Qt gives for strings).
char32_t UnicodeUpper(char32_t C);
char32_t UnicodeLower(char32_t C);
std::string Utf8UpperCase(std::string_view S);
std::string Utf8LowerCase(std::string_view S);

// Character classes for word breaking.
bool IsUnicodeLetter(char32_t C);
bool IsUnicodeDigit(char32_t C);
bool IsUnicodeSpace(char32_t C);
// Letter, digit or underscore.
bool IsUnicodeWordChar(char32_t C);

// Cells of a fixed-pitch grid the character takes: 2 for East Asian wide and full-width
// characters (CJK, Hangul, kana, full-width forms, emoji), 0 for those drawn with the character
// before them (combining marks, joiners, variation selectors, skin tone modifiers), else 1.
int UnicodeCellWidth(char32_t C);
// VARIATION SELECTOR-16: the character before it is shown as emoji.
constexpr char32_t kEmojiPresentationSelector = 0xFE0F;
// Cells of C when Next follows it: a character of one cell that has an emoji form takes two
// before VARIATION SELECTOR-16 (the heart U+2764, the smiling face U+263A); the text-presentation
// selector U+FE0E keeps it in one.
int UnicodeCellWidth(char32_t C, char32_t Next);
