/*
 * Converts text between the server's character sets and UTF-8, and resolves set ids, names and
 * aliases. The entry points first settle the sets that need no table; for the others FindCodec
 * decides whether the text passes through as ASCII, needs a codec, or has to raise. A codec is
 * built from the server's table on first use and then shared by all threads, unchanged, until the
 * program ends. Decoding walks the bytes through the codec's lookup arrays, while encoding asks
 * the codec's map and then its four-byte runs for each code point.
 */
#include "platform/ib/IBCharSet.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"
#include "platform/ib/IBErrors.h"

#include "platform/ib/IBCharSetTables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
// Gives names and width only; whether a set's text can be converted depends on kIBServerTables
// having an entry with the same id.
struct TCharSetRow {
  int Id;
  const char* Name;
  int BytesPerChar;
  const char* Aliases;  // other names the server takes, separated by blanks
};

// Every set of the server, by id.
constexpr TCharSetRow kCharSets[] = {
    {IBCharSetNone, "NONE", 1, ""},
    {IBCharSetOctets, "OCTETS", 1, "BINARY"},
    {2, "ASCII", 1, "ASCII7 USASCII"},
    {IBCharSetUnicodeFss, "UNICODE_FSS", 3, "SQL_TEXT UTF_FSS"},
    {IBCharSetUtf8, "UTF8", 4, "UTF-8"},
    {5, "SJIS_0208", 2, "SJIS"},
    {6, "EUCJ_0208", 2, "EUCJ"},
    {9, "DOS737", 1, "DOS_737"},
    {10, "DOS437", 1, "DOS_437"},
    {11, "DOS850", 1, "DOS_850"},
    {12, "DOS865", 1, "DOS_865"},
    {13, "DOS860", 1, "DOS_860"},
    {14, "DOS863", 1, "DOS_863"},
    {15, "DOS775", 1, "DOS_775"},
    {16, "DOS858", 1, "DOS_858"},
    {17, "DOS862", 1, "DOS_862"},
    {18, "DOS864", 1, "DOS_864"},
    {19, "NEXT", 1, ""},
    {21, "ISO8859_1", 1, "LATIN1 ANSI ISO88591"},
    {22, "ISO8859_2", 1, "LATIN2 ISO88592 ISO-8859-2"},
    {23, "ISO8859_3", 1, "LATIN3 ISO88593 ISO-8859-3"},
    {34, "ISO8859_4", 1, "LATIN4 ISO88594 ISO-8859-4"},
    {35, "ISO8859_5", 1, "ISO88595 ISO-8859-5"},
    {36, "ISO8859_6", 1, "ISO88596 ISO-8859-6"},
    {37, "ISO8859_7", 1, "ISO88597 ISO-8859-7"},
    {38, "ISO8859_8", 1, "ISO88598 ISO-8859-8"},
    {39, "ISO8859_9", 1, "LATIN5 ISO88599 ISO-8859-9"},
    {40, "ISO8859_13", 1, "LATIN7 ISO885913 ISO-8859-13"},
    {44, "KSC_5601", 2, "KSC5601 WIN_949 DOS_949"},
    {45, "DOS852", 1, "DOS_852"},
    {46, "DOS857", 1, "DOS_857"},
    {47, "DOS861", 1, "DOS_861"},
    {48, "DOS866", 1, "DOS_866"},
    {49, "DOS869", 1, "DOS_869"},
    {50, "CYRL", 1, ""},
    {51, "WIN1250", 1, "WIN_1250"},
    {52, "WIN1251", 1, "WIN_1251"},
    {53, "WIN1252", 1, "WIN_1252"},
    {54, "WIN1253", 1, "WIN_1253"},
    {55, "WIN1254", 1, "WIN_1254"},
    {56, "BIG_5", 2, "BIG5 WIN_950 DOS_950"},
    {57, "GB_2312", 2, "GB2312 WIN_936 DOS_936"},
    {58, "WIN1255", 1, "WIN_1255"},
    {59, "WIN1256", 1, "WIN_1256"},
    {60, "WIN1257", 1, "WIN_1257"},
    {63, "KOI8R", 1, ""},
    {64, "KOI8U", 1, ""},
    {65, "WIN1258", 1, "WIN_1258"},
    {66, "TIS620", 1, ""},
    {67, "GBK", 2, ""},
    {68, "CP943C", 2, ""},
    {69, "GB18030", 4, ""},
};

const TCharSetRow* FindRow(int id) {
  for (const TCharSetRow& row : kCharSets)
    if (row.Id == id) return &row;
  return nullptr;
}

[[noreturn]] void NoConversion(int id) {
  throw EIBClientError("Text of character set " + IBCharSetName(id) +
                       " cannot be converted on this system; connect with character set UTF8");
}

// Marks an entry of TIBServerTable::Singles whose byte alone is no character. U+FFFF is a Unicode
// noncharacter, so it does not clash with a real one.
constexpr char16_t kNoChar = 0xFFFF;

// A character as UTF-8, ready to copy: Length bytes of Bytes (U+FFFD for none).
struct TUtf8Char {
  // Always four bytes, so that Decode can copy a fixed size whatever Length says.
  char Bytes[4];
  std::uint8_t Length;
};

TUtf8Char Utf8CharOf(char32_t c) {
  std::string utf8 = Utf8Encode(c);
  TUtf8Char out{};
  std::memcpy(out.Bytes, utf8.data(), utf8.size());
  out.Length = static_cast<std::uint8_t>(utf8.size());
  return out;
}

// Bytes the set writes for a code point: Length bytes, the first in the highest byte.
struct TWritten {
  std::uint32_t Bytes;
  std::int8_t Length;  // 0: nothing; -1: the set cannot hold the code point
};

// How a set converts, made once per set from the server's table.
struct TCodec {
  // Not owned: it points into kIBServerTables, as the entries of QuadsByCodePoint point into the
  // table's runs.
  const TIBServerTable* Table = nullptr;
  std::array<TUtf8Char, 256> Single{};  // Length 0: the byte alone is no character
  std::array<bool, 256> Lead{}, Trail{};
  bool AsciiSame = true;  // bytes 00-7F read as the same code points and back
  // Holds single bytes, pairs and the server's exceptions. Four-byte sequences are worked out from
  // their runs in Written instead, unless an exception names the code point.
  std::unordered_map<char32_t, TWritten> Write;
  // Four-byte runs in order of their code points, for writing.
  std::vector<const TIBQuadRun*> QuadsByCodePoint;

  // The code point of a pair, 0 when it is out of range or undefined. The table is stored lead by
  // lead: with trail bytes 40-FE a row has 191 columns, so the second lead with the second trail
  // is entry 1 * 191 + 1 = 192. Pairs must not be null, which both callers check first.
  char32_t Pair(unsigned char lead, unsigned char trail) const {
    if (lead < Table->LeadLo || lead > Table->LeadHi || trail < Table->TrailLo || trail > Table->TrailHi) return 0;
    size_t columns = static_cast<size_t>(Table->TrailHi - Table->TrailLo + 1);
    return Table->Pairs[static_cast<size_t>(lead - Table->LeadLo) * columns + static_cast<size_t>(trail - Table->TrailLo)];
  }
  // The code point of a four-byte sequence, 0 for none.
  char32_t Quad(const unsigned char* b) const {
    // The bytes are digits of a mixed-radix number with 10, 126 and 10 values in the last three
    // places: 81 30 81 30 is 0, 81 30 82 30 is 10, 81 31 81 30 is 1260 and 82 30 81 30 is 12600.
    // Decode checks the ranges of the last three bytes before calling.
    std::uint32_t index = ((static_cast<std::uint32_t>(b[0] - 0x81) * 10 + static_cast<std::uint32_t>(b[1] - 0x30)) * 126 +
                           static_cast<std::uint32_t>(b[2] - 0x81)) * 10 + static_cast<std::uint32_t>(b[3] - 0x30);
    const TIBQuadRun* end = Table->Quads + Table->QuadCount;
    // Finds the first run that starts after the index; the one before it is the only run that can
    // contain it. This needs the runs in order of Index.
    const TIBQuadRun* run = std::upper_bound(Table->Quads, end, index,
                                             [](std::uint32_t i, const TIBQuadRun& r) { return i < r.Index; });
    if (run == Table->Quads) return 0;
    --run;
    // Runs may leave gaps, so an index past the end of the run found has no code point.
    return index < run->Index + run->Count ? run->CodePoint + (index - run->Index) : 0;
  }
  // Looks up the bytes for a code point; false when the set cannot hold it. A Length of 0 still
  // returns true: the character is accepted and gives no bytes. The map is asked first, so a
  // server exception wins over a four-byte run.
  bool Written(char32_t c, TWritten& out) const {
    if (auto it = Write.find(c); it != Write.end()) {
      out = it->second;
      return out.Length >= 0;
    }
    auto run = std::upper_bound(QuadsByCodePoint.begin(), QuadsByCodePoint.end(), c,
                                [](char32_t v, const TIBQuadRun* r) { return v < r->CodePoint; });
    if (run == QuadsByCodePoint.begin()) return false;
    --run;
    if (c >= (*run)->CodePoint + (*run)->Count) return false;
    std::uint32_t index = (*run)->Index + (c - (*run)->CodePoint);
    // The inverse of Quad, with 1260 = 126 * 10 and 12600 = 10 * 1260. Index 13871 splits into b1
    // 1, b2 1, b3 1, b4 1 and so gives 82 31 82 31.
    std::uint32_t b4 = index % 10, b3 = index / 10 % 126, b2 = index / 1260 % 10, b1 = index / 12600;
    out.Bytes = ((b1 + 0x81) << 24) | ((b2 + 0x30) << 16) | ((b3 + 0x81) << 8) | (b4 + 0x30);
    out.Length = 4;
    return true;
  }
};

const TIBServerTable* FindTable(int id) {
  for (int i = 0; i < kIBServerTableCount; ++i)
    if (kIBServerTables[i].Id == id) return &kIBServerTables[i];
  return nullptr;
}

// The order of the steps matters: single bytes go into the map before pairs, and the server's
// exceptions come last so that they replace what reading backwards gave.
std::unique_ptr<TCodec> MakeCodec(const TIBServerTable& table) {
  auto codec = std::make_unique<TCodec>();
  codec->Table = &table;
  // Reading backwards: the first sequence that reads as a code point writes it.
  auto writeOnce = [&](char32_t c, std::uint32_t bytes, std::int8_t length) {
    // emplace leaves an existing entry alone, so a code point that several sequences read as keeps
    // the first one.
    codec->Write.emplace(c, TWritten{bytes, length});
  };
  for (int b = 0; b < 256; ++b) {
    char16_t c = table.Singles[b];
    if (c == kNoChar) continue;
    codec->Single[static_cast<size_t>(b)] = Utf8CharOf(c);
    writeOnce(c, static_cast<std::uint32_t>(b), 1);
    if (b < 0x80 && c != b) codec->AsciiSame = false;
  }
  // The loop above skips undefined bytes, so a gap below 80 has to be looked for here.
  for (int b = 0; b < 0x80; ++b)
    if (table.Singles[b] == kNoChar) codec->AsciiSame = false;
  if (table.Pairs) {
    for (int lead = table.LeadLo; lead <= table.LeadHi; ++lead) {
      for (int trail = table.TrailLo; trail <= table.TrailHi; ++trail) {
        char32_t c = codec->Pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        // Decode tries a byte as a single character first, so a pair whose lead byte is one would
        // never be read and must not be written either.
        if (!c || table.Singles[lead] != kNoChar) continue;
        codec->Lead[static_cast<size_t>(lead)] = true;
        // Trail holds for the set as a whole, not per lead byte: a marked lead and a marked trail
        // may still form an undefined pair.
        codec->Trail[static_cast<size_t>(trail)] = true;
        writeOnce(c, static_cast<std::uint32_t>(lead << 8 | trail), 2);
      }
    }
  }
  for (int i = 0; i < table.QuadCount; ++i) codec->QuadsByCodePoint.push_back(&table.Quads[i]);
  // The table orders its runs by Index, which Quad searches; Written searches by code point and
  // needs this second order.
  std::sort(codec->QuadsByCodePoint.begin(), codec->QuadsByCodePoint.end(),
            [](const TIBQuadRun* a, const TIBQuadRun* b) { return a->CodePoint < b->CodePoint; });
  // Where the server writes otherwise, writes nothing, or refuses.
  for (int i = 0; i < table.WriteCount; ++i) {
    const TIBWriteDiff& d = table.Writes[i];
    // Assignment, unlike emplace, overwrites the entry made above.
    codec->Write[d.CodePoint] = TWritten{d.Bytes, d.Length};
    // An ASCII character written in another way rules out the pass-through in FindCodec, even if
    // all the bytes read as ASCII.
    if (d.CodePoint < 0x80 && !(d.Length == 1 && d.Bytes == d.CodePoint)) codec->AsciiSame = false;
  }
  return codec;
}

// The set's codec, made once; null for a set the server has no table for. Reading a made one
// takes no lock.
const TCodec* CodecOf(int id) {
  static std::array<std::atomic<const TCodec*>, 256> made{};
  // Stands for "looked up, no table", which a null slot cannot say, since null means not looked up
  // yet. Without it each call for such a set would take the lock and search again.
  static const TCodec none;
  static std::mutex mutex;
  if (id < 0 || id > 255) return nullptr;
  std::atomic<const TCodec*>& slot = made[static_cast<size_t>(id)];
  // Pairs with the release store below: a thread that sees the pointer also sees the finished
  // codec behind it.
  const TCodec* codec = slot.load(std::memory_order_acquire);
  if (!codec) {
    std::lock_guard<std::mutex> lock(mutex);
    // Another thread may have filled the slot while this one waited for the lock. The mutex
    // already orders the two, so a relaxed load is enough.
    codec = slot.load(std::memory_order_relaxed);
    if (!codec) {
      const TIBServerTable* table = FindTable(id);
      codec = table ? MakeCodec(*table).release() : &none;  // lives as long as the program
      slot.store(codec, std::memory_order_release);
    }
  }
  return codec == &none ? nullptr : codec;
}

// The codec for a text of the set; null when the text reads and writes as it is (ASCII in a set
// that keeps it, or in a set the server does not have).
const TCodec* FindCodec(int id, std::string_view text) {
  const TCodec* codec = CodecOf(id);
  if (!codec) {
    if (IBIsAscii(text)) return nullptr;
    // Does not return, so codec is not null below.
    NoConversion(id);
  }
  return codec->AsciiSame && IBIsAscii(text) ? nullptr : codec;
}

// Valid UTF-8 as it is; a sequence that is not reads as U+FFFD.
std::string CleanUtf8(std::string_view bytes) {
  if (Utf8IsValid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t pos = 0; pos < bytes.size();) Utf8Append(out, Utf8Decode(bytes, pos));
  return out;
}

std::string HexOf(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Through unsigned char, because a negative char would shift to a negative index.
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Here at is the offset where the character starts; the message quotes the character whole, up to
// the next one.
[[noreturn]] void CannotHold(int id, std::string_view text, size_t at) {
  size_t end = at;
  if (at < text.size()) end = Utf8Next(text, at);
  throw EIBClientError("The character '" + std::string(text.substr(at, end - at)) + "' cannot be written in character set " +
                       IBCharSetName(id));
}

const TUtf8Char kReplacement = Utf8CharOf(kReplacementChar);

// Bytes of a set as UTF-8 through its table. A byte sequence the set does not define reads as
// U+FFFD: a lead byte with a trail byte of the set as one, any other byte alone.
std::string Decode(const TCodec& codec, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  std::string out(n * 3 + 4, '\0');  // a byte gives at most 3 bytes, four bytes at most 4
  char* at = out.data();
  // Copies all four bytes but moves on by Length only, so the surplus is overwritten by the next
  // character or cut off by the final resize. The four spare bytes of out give the last copy its
  // room.
  auto put = [&at](const TUtf8Char& c) {
    std::memcpy(at, c.Bytes, sizeof c.Bytes);
    at += c.Length;
  };
  // A code point of 0 from Pair or Quad means undefined and becomes one U+FFFD for the whole
  // sequence.
  auto putCode = [&](char32_t c) { put(c ? Utf8CharOf(c) : kReplacement); };
  const bool pairs = codec.Table->Pairs != nullptr, quads = codec.Table->QuadCount > 0;
  for (size_t i = 0; i < n;) {
    unsigned char b = bytes[i];
    const TUtf8Char& single = codec.Single[b];
    if (single.Length) {
      put(single);
      // Lead is filled from the pairs alone, so a four-byte sequence is recognised only if its
      // first byte also leads some pair. The length test comes before the bytes are looked at.
      ++i;
    } else if (quads && codec.Lead[b] && i + 3 < n && bytes[i + 1] >= 0x30 && bytes[i + 1] <= 0x39 &&
               bytes[i + 2] >= 0x81 && bytes[i + 2] <= 0xFE && bytes[i + 3] >= 0x30 && bytes[i + 3] <= 0x39) {
      putCode(codec.Quad(bytes + i));
      i += 4;
    } else if (pairs && codec.Lead[b] && i + 1 < n && codec.Trail[bytes[i + 1]]) {
      putCode(codec.Pair(b, bytes[i + 1]));
      i += 2;
    } else {
      // Reached by an undefined byte, a lead byte at the end of the text, or one followed by a
      // byte that is no trail. Only this byte is consumed, so the next one is read afresh.
      put(kReplacement);
      ++i;
    }
  }
  out.resize(static_cast<size_t>(at - out.data()));
  return out;
}
}  // namespace

std::string IBCharSetName(int charSet) {
  const TCharSetRow* row = FindRow(charSet);
  return row ? row->Name : std::to_string(charSet);
}

int IBCharSetByName(std::string_view name) {
  // The table's names are in upper case, so the key is brought to that form: " win_1252 " becomes
  // WIN_1252 and finds set 53.
  std::string key = UpperCase(Trim(std::string(name)));
  if (key.empty()) return IBCharSetNone;
  for (const TCharSetRow& row : kCharSets) {
    if (key == row.Name) return row.Id;
    std::string_view aliases = row.Aliases;
    while (!aliases.empty()) {
      size_t blank = aliases.find(' ');
      // Compares whole aliases, not parts of them. For the last one blank is npos, and substr then
      // takes all that is left.
      if (aliases.substr(0, blank) == key) return row.Id;
      aliases = blank == std::string_view::npos ? std::string_view() : aliases.substr(blank + 1);
    }
  }
  return -1;
}

int IBCharSetBytesPerChar(int charSet) {
  const TCharSetRow* row = FindRow(charSet);
  // The fallback must not be 0: TIBDataSet::InternalInitFieldDefs divides a column's byte length
  // by this value.
  return row ? row->BytesPerChar : 1;
}

std::string IBDecodeText(int charSet, std::string_view bytes) {
  switch (charSet) {
    case IBCharSetNone: {
      if (Utf8IsValid(bytes)) return std::string(bytes);
      std::string out;
      out.reserve(bytes.size() * 2);
      // Latin-1 bytes equal their code points, so E4 becomes U+00E4. The cast keeps bytes from 80
      // up from turning negative, and each of them takes two bytes of UTF-8, hence the reserve.
      for (char c : bytes) Utf8Append(out, static_cast<unsigned char>(c));
      return out;
    }
    case IBCharSetOctets: return HexOf(bytes);
    case IBCharSetUnicodeFss:
    case IBCharSetUtf8: return CleanUtf8(bytes);
    default: break;
  }
  const TCodec* codec = FindCodec(charSet, bytes);
  // No codec here means plain ASCII, which is UTF-8 already.
  if (!codec) return std::string(bytes);
  return Decode(*codec, bytes);
}

std::string IBEncodeText(int charSet, std::string_view text) {
  if (charSet == IBCharSetNone || charSet == IBCharSetOctets || charSet == IBCharSetUnicodeFss ||
      charSet == IBCharSetUtf8)
    return std::string(text);
  const TCodec* codec = FindCodec(charSet, text);
  if (!codec) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    // Utf8Decode moves pos past the character, so its start is kept for the error message.
    size_t at = pos;
    TWritten written{};
    if (!codec->Written(Utf8Decode(text, pos), written)) CannotHold(charSet, text, at);
    // Sends the highest of the Length bytes first: Bytes 8140 with Length 2 gives 81, then 40.
    // With Length 0 the shift starts at -8 and nothing is written.
    for (int shift = 8 * (written.Length - 1); shift >= 0; shift -= 8) out += static_cast<char>(written.Bytes >> shift);
  }
  return out;
}

std::string IBOctetsOfText(std::string_view text) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  // An odd number of characters cannot be whole bytes, so the text stands for itself.
  if (text.size() % 2 != 0) return std::string(text);
  std::string bytes(text.size() / 2, '\0');
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    // One character that is no digit makes the whole text literal: "4A6F" gives the two bytes 4A
    // 6F, but "4A6G" its own four bytes.
    if (hi < 0 || lo < 0) return std::string(text);
    bytes[i / 2] = static_cast<char>(hi << 4 | lo);
  }
  return bytes;
}

// An empty text counts as ASCII, so in FindCodec it does not raise even for a set without a table.
bool IBIsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
