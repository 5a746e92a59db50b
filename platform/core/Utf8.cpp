#include "platform/core/Utf8.h"

#include <array>
#include <cstring>

#include <QChar>
#include <QString>

namespace {

// Each lead byte's sequence length and the range of the byte after it (length 0: no lead byte).
struct Lead {
  unsigned char length, lo, hi;
};

constexpr std::array<Lead, 256> MakeLeads() {
  std::array<Lead, 256> leads{};
  for (int b = 0; b < 0x80; ++b) leads[b] = {1, 0, 0};
  for (int b = 0xC2; b <= 0xDF; ++b) leads[b] = {2, 0x80, 0xBF};
  leads[0xE0] = {3, 0xA0, 0xBF};
  for (int b = 0xE1; b <= 0xEF; ++b) leads[b] = {3, 0x80, 0xBF};
  leads[0xED] = {3, 0x80, 0x9F};  // no surrogates
  leads[0xF0] = {4, 0x90, 0xBF};
  for (int b = 0xF1; b <= 0xF3; ++b) leads[b] = {4, 0x80, 0xBF};
  leads[0xF4] = {4, 0x80, 0x8F};
  return leads;
}

constexpr std::array<Lead, 256> kLeads = MakeLeads();

// Length of a well-formed sequence at S[Pos], or 0 when the bytes there are not one.
inline std::size_t ValidSequenceLength(std::string_view S, std::size_t Pos) {
  const unsigned char b0 = static_cast<unsigned char>(S[Pos]);
  if (b0 < 0x80) return 1;
  const Lead lead = kLeads[b0];
  const std::size_t n = lead.length;
  if (n == 0 || S.size() - Pos < n) return 0;
  // Every text beyond ASCII decodes each of its characters here: no loop, one comparison a byte.
  if (static_cast<unsigned char>(static_cast<unsigned char>(S[Pos + 1]) - lead.lo) > lead.hi - lead.lo) return 0;
  if (n > 2 && (static_cast<unsigned char>(S[Pos + 2]) & 0xC0) != 0x80) return 0;
  if (n > 3 && (static_cast<unsigned char>(S[Pos + 3]) & 0xC0) != 0x80) return 0;
  return n;
}

// The position after the character at Pos < S.size() (one byte where no well-formed sequence is).
inline std::size_t NextAt(std::string_view S, std::size_t Pos) {
  const std::size_t n = ValidSequenceLength(S, Pos);
  return Pos + (n ? n : 1);
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8CharLen(std::string_view S, std::size_t Pos) {
  if (Pos >= S.size()) return 0;
  return NextAt(S, Pos) - Pos;
}

std::size_t Utf8Next(std::string_view S, std::size_t Pos) {
  if (Pos >= S.size()) return S.size();
  return NextAt(S, Pos);
}

std::size_t Utf8Prev(std::string_view S, std::size_t Pos) {
  if (Pos == 0) return 0;
  if (Pos > S.size()) Pos = S.size();
  // A character is at most 4 bytes: look back for a start whose sequence ends exactly at Pos.
  for (std::size_t back = 2; back <= 4 && back <= Pos; ++back) {
    std::size_t start = Pos - back;
    if (IsContinuation(static_cast<unsigned char>(S[start]))) continue;
    if (ValidSequenceLength(S, start) == back) return start;
    break;
  }
  return Pos - 1;
}

bool Utf8IsBoundary(std::string_view S, std::size_t Pos) {
  if (Pos == 0 || Pos >= S.size()) return true;
  if (!IsContinuation(static_cast<unsigned char>(S[Pos]))) return true;
  // A continuation byte is a boundary only when it is not inside a valid sequence.
  for (std::size_t back = 1; back <= 3 && back <= Pos; ++back) {
    std::size_t start = Pos - back;
    if (IsContinuation(static_cast<unsigned char>(S[start]))) continue;
    return ValidSequenceLength(S, start) <= back;
  }
  return true;
}

std::size_t Utf8Length(std::string_view S) {
  std::size_t count = 0;
  for (std::size_t p = 0; p < S.size(); ++count) {
    const unsigned char b = static_cast<unsigned char>(S[p]);
    p += b < 0x80 ? 1 : NextAt(S, p) - p;
  }
  return count;
}

std::size_t Utf8OffsetOf(std::string_view S, std::size_t N) {
  std::size_t p = 0;
  while (N > 0 && p < S.size()) {
    p = NextAt(S, p);
    --N;
  }
  return p;
}

std::size_t Utf8IndexOf(std::string_view S, std::size_t Pos) {
  std::size_t index = 0;
  std::size_t p = 0;
  while (p < S.size()) {
    std::size_t next = NextAt(S, p);
    if (next > Pos) break;
    p = next;
    ++index;
  }
  return index;
}

std::string Utf8Copy(std::string_view S, std::size_t Start, std::size_t Count) {
  std::size_t from = Utf8OffsetOf(S, Start);
  std::size_t to = from;
  while (Count > 0 && to < S.size()) {
    to = Utf8Next(S, to);
    --Count;
  }
  return std::string(S.substr(from, to - from));
}

char32_t Utf8FirstChar(std::string_view S) {
  std::size_t pos = 0;
  return Utf8Decode(S, pos);
}

char32_t Utf8Decode(std::string_view S, std::size_t& Pos) {
  if (Pos >= S.size()) return 0;
  const std::size_t n = ValidSequenceLength(S, Pos);
  const char32_t c = Utf8DecodeOf(S, Pos, n);
  Pos += n ? n : 1;
  return c;
}

char32_t Utf8DecodeBefore(std::string_view S, std::size_t& Pos) {
  if (Pos == 0) return 0;
  if (Pos > S.size()) Pos = S.size();
  const unsigned char last = static_cast<unsigned char>(S[Pos - 1]);
  if (last < 0x80) {
    --Pos;
    return last;
  }
  // Utf8Prev's look back, the sequence it finds decoded at once, byte by byte: every step back
  // over a text beyond ASCII comes here. The nearest byte before the last that is no continuation
  // (at most three back) starts it when its well-formed sequence ends at Pos.
  auto at = [&](std::size_t back) { return static_cast<unsigned char>(S[Pos - back]); };
  auto within = [](unsigned char b, const Lead& lead) { return b >= lead.lo && b <= lead.hi; };
  if (IsContinuation(last) && Pos >= 2) {
    const unsigned char b2 = at(2);
    if (!IsContinuation(b2)) {
      if (kLeads[b2].length == 2) {
        Pos -= 2;
        return ((b2 & 0x1Fu) << 6) | (last & 0x3Fu);
      }
    } else if (Pos >= 3) {
      const unsigned char b3 = at(3);
      if (!IsContinuation(b3)) {
        if (kLeads[b3].length == 3 && within(b2, kLeads[b3])) {
          Pos -= 3;
          return ((b3 & 0x0Fu) << 12) | ((b2 & 0x3Fu) << 6) | (last & 0x3Fu);
        }
      } else if (Pos >= 4) {
        const unsigned char b4 = at(4);
        if (kLeads[b4].length == 4 && within(b3, kLeads[b4])) {
          Pos -= 4;
          return ((b4 & 0x07u) << 18) | ((b3 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (last & 0x3Fu);
        }
      }
    }
  }
  std::size_t p = --Pos;
  return Utf8Decode(S, p);
}

void Utf8Append(std::string& Out, char32_t C) {
  if (C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) C = kReplacementChar;
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

std::string Utf8Encode(char32_t C) {
  std::string s;
  Utf8Append(s, C);
  return s;
}

bool Utf8IsValid(std::string_view S) {
  for (std::size_t p = 0; p < S.size();) {
    // Eight ASCII bytes at a time: most texts are mostly ASCII.
    if (S.size() - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, S.data() + p, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    std::size_t n = ValidSequenceLength(S, p);
    if (!n) return false;
    p += n;
  }
  return true;
}

WideString Utf8ToWide(std::string_view S) {
  WideString w;
  w.reserve(S.size());
  for (std::size_t p = 0; p < S.size();) {
    char32_t c = Utf8Decode(S, p);
    if (c >= 0x10000) {
      c -= 0x10000;
      w += static_cast<char16_t>(0xD800 + (c >> 10));
      w += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      w += static_cast<char16_t>(c);
    }
  }
  return w;
}

std::string WideToUtf8(std::u16string_view W) {
  std::string s;
  s.reserve(W.size());
  for (std::size_t i = 0; i < W.size(); ++i) {
    char32_t c = W[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < W.size() && W[i + 1] >= 0xDC00 && W[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (W[i + 1] - 0xDC00);
      ++i;
    }
    Utf8Append(s, c);  // a lone surrogate becomes U+FFFD
  }
  return s;
}

UCS4String Utf8ToUcs4(std::string_view S) {
  // Room for as many characters as bytes that start one: exact for valid text (an invalid byte
  // decodes alone and may ask for more), not the bytes' count, four times too long for emoji,
  // which a long line pays in pages touched.
  std::size_t count = 0;
  for (const char c : S) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  UCS4String u(count, U'\0');
  // One pass, written in place: a long line decodes every character here, so the checks of
  // ValidSequenceLength are made inline rather than through Utf8Decode.
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const unsigned char* const end = p + S.size();
  char32_t* out = u.data();
  char32_t* room = out + u.size();
  while (p < end) {
    char32_t c = *p;
    std::size_t n = 1;
    // The letters of most scripts, three bytes each, first.
    if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[2] & 0xC0) == 0x80 &&
        static_cast<unsigned char>(p[1] - kLeads[c].lo) <= kLeads[c].hi - kLeads[c].lo) {
      c = ((c & 0x0F) << 12) | ((p[1] & 0x3FU) << 6) | (p[2] & 0x3F);
      n = 3;
    } else if (c >= 0x80) {
      const Lead lead = kLeads[c];
      n = lead.length;
      if (n == 0 || static_cast<std::size_t>(end - p) < n ||
          static_cast<unsigned char>(p[1] - lead.lo) > lead.hi - lead.lo || (n > 2 && (p[2] & 0xC0) != 0x80) ||
          (n > 3 && (p[3] & 0xC0) != 0x80)) {
        c = kReplacementChar;
        n = 1;
      } else if (n == 2) {
        c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
      } else if (n == 3) {
        c = ((c & 0x0F) << 12) | ((p[1] & 0x3FU) << 6) | (p[2] & 0x3F);
      } else {
        c = ((c & 0x07) << 18) | ((p[1] & 0x3FU) << 12) | ((p[2] & 0x3FU) << 6) | (p[3] & 0x3F);
      }
    }
    p += n;
    // A stray continuation byte is a character of its own that the count above did not see.
    if (out == room) {
      const std::size_t k = u.size();
      u.resize(k + static_cast<std::size_t>(end - p) + 1);
      out = u.data() + k;
      room = u.data() + u.size();
    }
    *out++ = c;
  }
  u.resize(static_cast<std::size_t>(out - u.data()));
  return u;
}

std::string Ucs4ToUtf8(std::u32string_view U) {
  std::string s;
  s.reserve(U.size());
  for (char32_t c : U) Utf8Append(s, c);
  return s;
}

char32_t UnicodeUpper(char32_t C) {
  if (C < 0x80) return (C >= 'a' && C <= 'z') ? C - 32 : C;
  return QChar::toUpper(C);
}

char32_t UnicodeLower(char32_t C) {
  if (C < 0x80) return (C >= 'A' && C <= 'Z') ? C + 32 : C;
  return QChar::toLower(C);
}

namespace {
// Maps character by character, so that invalid bytes pass through unchanged.
template <class Map>
std::string MapCase(std::string_view S, Map map) {
  std::string out;
  out.reserve(S.size());
  for (std::size_t p = 0; p < S.size();) {
    std::size_t n = ValidSequenceLength(S, p);
    if (n == 0) {
      out += S[p++];
      continue;
    }
    std::size_t q = p;
    Utf8Append(out, map(Utf8Decode(S, q)));
    p = q;
  }
  return out;
}
}  // namespace

std::string Utf8UpperCase(std::string_view S) { return MapCase(S, UnicodeUpper); }
std::string Utf8LowerCase(std::string_view S) { return MapCase(S, UnicodeLower); }

bool IsUnicodeLetter(char32_t C) {
  if (C < 0x80) return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
  return QChar::isLetter(C);
}

bool IsUnicodeDigit(char32_t C) {
  if (C < 0x80) return C >= '0' && C <= '9';
  return QChar::isDigit(C);
}

bool IsUnicodeSpace(char32_t C) {
  if (C < 0x80) return C == ' ' || (C >= 9 && C <= 13);
  return QChar::isSpace(C);
}

bool IsUnicodeWordChar(char32_t C) { return C == '_' || IsUnicodeLetter(C) || IsUnicodeDigit(C); }
