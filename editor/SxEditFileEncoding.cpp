/*
 * Converts between the bytes of a file and the UTF-8 text the editor holds. Detection picks an
 * encoding from the bytes, decoding drops the mark and builds UTF-8, and encoding does the reverse
 * without writing the mark. Decoding relies on detection having checked the mark and the surrogate
 * pairs, and encoding relies on SxFindUnencodable having found nothing. The two message builders
 * only put a failure into words and change no data.
 */
#include "editor/SxEditFileEncoding.h"

#include <cstdio>
#include <cstring>

#include "editor/SxEditMiscProcs.h"
#include "platform/core/Utf8.h"

namespace {

// Windows-1252's bytes 0x80-0x9F. The five it leaves free stand for the control characters of
// their own number, so that every byte reads as a character and writes back as itself.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16LE = "\xFF\xFE";
constexpr std::string_view kBomUtf16BE = "\xFE\xFF";

// Reads the bytes p and p + 1, so callers keep p + 1 below the size. The unsigned casts stop bytes
// from 0x80 up from spreading their sign over the other half: 3D D8 read little-endian gives
// 0xD83D.
char16_t Unit(std::string_view d, std::size_t p, bool bigEndian) {
  const auto b0 = static_cast<unsigned char>(d[p]), b1 = static_cast<unsigned char>(d[p + 1]);
  return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

// Whether the units after the mark are whole and every surrogate has its partner.
bool WellFormedUtf16(std::string_view d, bool bigEndian) {
  if (d.size() % 2 != 0) return false;
  for (std::size_t p = 2; p < d.size(); p += 2) {
    const char16_t u = Unit(d, p, bigEndian);
    // The low half of a good pair is stepped over below, so one met here has no high half before
    // it.
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (p + 4 > d.size()) return false;
      const char16_t v = Unit(d, p + 2, bigEndian);
      if (v < 0xDC00 || v > 0xDFFF) return false;
      p += 2;
    }
  }
  return true;
}

// The reverse of kAnsiHigh, or -1 for a character without a byte. U+20AC is entry 0 and gives
// 0x80; U+0081 is found as 0x81, but U+0080 is not in the table and gives -1.
int AnsiByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kAnsiHigh[i] == c) return 0x80 + i;
  return -1;
}

void AppendUnit(std::string& out, char16_t u, bool bigEndian) {
  const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
  out += bigEndian ? hi : lo;
  out += bigEndian ? lo : hi;
}

}  // namespace

// A UTF-16 mark counts only with sound units after it. FF and FE never occur in UTF-8, so bytes
// with such a mark and a broken pair end up as feAnsi.
TSxFileEncoding SxDetectFileEncoding(std::string_view Data) {
  if (Data.starts_with(kBomUtf16LE) && WellFormedUtf16(Data, false)) return feUtf16LE;
  if (Data.starts_with(kBomUtf16BE) && WellFormedUtf16(Data, true)) return feUtf16BE;
  if (Data.starts_with(kBomUtf8)) return feUtf8Bom;
  return Utf8IsValid(Data) ? feUtf8 : feAnsi;
}

std::string SxUtf16Fault(std::string_view Data) {
  const bool le = Data.starts_with(kBomUtf16LE), be = Data.starts_with(kBomUtf16BE);
  if (!le && !be) return std::string();
  // Line and column as loading counts them: CR LF, a lone CR and a lone LF each end a line.
  int line = 1, column = 1;
  bool afterCr = false;
  auto where = [&](std::size_t byte) {
    return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ", byte " + std::to_string(byte) +
           ")";
  };
  const std::string mark = "it starts with a UTF-16 byte-order mark but ";
  std::size_t p = 2;
  // Stops at the last whole unit, leaving p at the size, or one below it when a byte is left over.
  for (; p + 1 < Data.size(); p += 2) {
    const char16_t u = Unit(Data, p, be);
    const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
    // The size test comes first, so the next unit is read only when both its bytes are there.
    if (low || (high && (p + 3 >= Data.size() || Unit(Data, p + 2, be) < 0xDC00 || Unit(Data, p + 2, be) > 0xDFFF))) {
      char code[8];
      std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(u));
      return mark + "holds a lone surrogate, 0x" + code + where(p) + ".";
    }
    // A pair is stepped over whole and adds one column, as it is one character.
    if (high) p += 2;
    // The CR has already started the new line; its LF adds neither a line nor a column.
    if (u == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = u == '\r';
    if (u == '\r' || u == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  if (p < Data.size()) return mark + "ends in half a character" + where(p) + ": it has an odd number of bytes.";
  return std::string();
}

std::string_view SxByteOrderMark(TSxFileEncoding Encoding) {
  switch (Encoding) {
    case feUtf8Bom: return kBomUtf8;
    case feUtf16LE: return kBomUtf16LE;
    case feUtf16BE: return kBomUtf16BE;
    default: return {};
  }
}

const char* SxFileEncodingName(TSxFileEncoding Encoding) {
  switch (Encoding) {
    case feAnsi: return "Windows-1252";
    case feUtf16LE:
    case feUtf16BE: return "UTF-16";
    default: return "UTF-8";
  }
}

// Data must still begin with the mark its encoding implies: the mark's length is cut off without
// being compared.
std::string SxDecodeFileText(std::string_view Data, TSxFileEncoding Encoding) {
  std::string out;
  switch (Encoding) {
    case feUtf8: return std::string(Data);
    case feUtf8Bom: return std::string(Data.substr(kBomUtf8.size()));
    case feAnsi:
      out.reserve(Data.size() + Data.size() / 8);
      for (char b : Data) {
        const auto c = static_cast<unsigned char>(b);
        // Byte 0x80 takes entry 0 of the table and becomes U+20AC; from 0xA0 up the byte's value
        // is the character's code.
        if (c < 0x80)
          out += b;
        else
          Utf8Append(out, c < 0xA0 ? kAnsiHigh[c - 0x80] : c);
      }
      return out;
    case feUtf16LE:
    case feUtf16BE: {
      const bool be = Encoding == feUtf16BE;
      out.reserve(Data.size() / 2);
      for (std::size_t p = 2; p + 1 < Data.size(); p += 2) {
        char32_t c = Unit(Data, p, be);
        if (c >= 0xD800 && c <= 0xDBFF && p + 3 < Data.size()) {
          // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The second unit is taken for a low
          // surrogate without a test, which detection has made.
          c = 0x10000 + ((c - 0xD800) << 10) + (Unit(Data, p + 2, be) - 0xDC00);
          p += 2;
        }
        Utf8Append(out, c);
      }
      return out;
    }
  }
  return out;
}

std::size_t SxFindUnencodable(std::string_view Text, TSxFileEncoding Encoding) {
  if (Encoding == feUtf8 || Encoding == feUtf8Bom) return std::string_view::npos;
  for (std::size_t p = 0; p < Text.size();) {
    if (static_cast<unsigned char>(Text[p]) < 0x80) {
      ++p;
      continue;
    }
    const std::size_t at = p;
    // The length is taken before Utf8Decode, which moves p on to the next character.
    const std::size_t n = Utf8CharLen(Text, p);
    const char32_t c = Utf8Decode(Text, p);
    // A byte that is not UTF-8 decodes as U+FFFD, one byte long; the real U+FFFD is three.
    if (c == kReplacementChar && n == 1) return at;
    if (Encoding == feAnsi && AnsiByte(c) < 0) return at;
  }
  return std::string_view::npos;
}

void SxAppendEncoded(std::string& Out, std::string_view Text, TSxFileEncoding Encoding) {
  if (Encoding == feUtf8 || Encoding == feUtf8Bom) {
    Out.append(Text);
    return;
  }
  const bool be = Encoding == feUtf16BE;
  for (std::size_t p = 0; p < Text.size();) {
    const auto b = static_cast<unsigned char>(Text[p]);
    if (b < 0x80 && Encoding == feAnsi) {
      Out += Text[p++];
      continue;
    }
    const char32_t c = Utf8Decode(Text, p);
    if (Encoding == feAnsi) {
      const int a = AnsiByte(c);
      // A character without a Windows-1252 byte is left out, hence the need to ask
      // SxFindUnencodable first.
      if (a >= 0) Out += static_cast<char>(a);
    } else if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its lower ten bits 0x200
      // give DE00.
      AppendUnit(Out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), be);
      AppendUnit(Out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), be);
    } else {
      AppendUnit(Out, static_cast<char16_t>(c), be);
    }
  }
}

std::string SxUnencodableMessage(std::string_view Line, int LineIndex, std::size_t Pos, TSxFileEncoding Encoding) {
  const std::string where =
      " in line " + std::to_string(LineIndex + 1) + ", column " + std::to_string(SxCharCount(Line.substr(0, Pos)) + 1);
  const std::string how = std::string(SxFileEncodingName(Encoding)) + ", the encoding of the file; nothing was saved.";
  const std::size_t n = Utf8CharLen(Line, Pos);
  std::size_t p = Pos;
  const char32_t c = Utf8Decode(Line, p);
  char code[16];
  // A stray byte is shown as its hex value, since quoting it would put invalid UTF-8 into the
  // message.
  if (c == kReplacementChar && n == 1) {
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(Line[Pos]));
    return "The byte " + std::string(code) + where + " is not a character and cannot be saved in " + how;
  }
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return "The character \"" + std::string(Line.substr(Pos, n)) + "\" (" + code + ")" + where + " cannot be saved in " +
         how;
}
