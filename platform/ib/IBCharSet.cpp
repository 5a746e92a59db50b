#include "platform/ib/IBCharSet.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"
#include "platform/ib/IBErrors.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
struct TCharSetRow {
  int Id;
  const char* Name;
  const char* Iconv;  // the system's name for it; null when it has none
  int BytesPerChar;
  const char* Aliases;  // other names the server takes, separated by blanks
};

// Every set of the server, by id.
constexpr TCharSetRow kCharSets[] = {
    {IBCharSetNone, "NONE", nullptr, 1, ""},
    {IBCharSetOctets, "OCTETS", nullptr, 1, "BINARY"},
    {2, "ASCII", "ASCII", 1, "ASCII7 USASCII"},
    {IBCharSetUnicodeFss, "UNICODE_FSS", "UTF-8", 3, "SQL_TEXT UTF_FSS"},
    {IBCharSetUtf8, "UTF8", "UTF-8", 4, "UTF-8"},
    {5, "SJIS_0208", "SHIFT_JIS", 2, "SJIS"},
    {6, "EUCJ_0208", "EUC-JP", 2, "EUCJ"},
    {9, "DOS737", "CP737", 1, "DOS_737"},
    {10, "DOS437", "CP437", 1, "DOS_437"},
    {11, "DOS850", "CP850", 1, "DOS_850"},
    {12, "DOS865", "CP865", 1, "DOS_865"},
    {13, "DOS860", "CP860", 1, "DOS_860"},
    {14, "DOS863", "CP863", 1, "DOS_863"},
    {15, "DOS775", "CP775", 1, "DOS_775"},
    {16, "DOS858", "CP858", 1, "DOS_858"},
    {17, "DOS862", "CP862", 1, "DOS_862"},
    {18, "DOS864", "CP864", 1, "DOS_864"},
    {19, "NEXT", nullptr, 1, ""},
    {21, "ISO8859_1", "ISO-8859-1", 1, "LATIN1 ANSI ISO88591"},
    {22, "ISO8859_2", "ISO-8859-2", 1, "LATIN2 ISO88592 ISO-8859-2"},
    {23, "ISO8859_3", "ISO-8859-3", 1, "LATIN3 ISO88593 ISO-8859-3"},
    {34, "ISO8859_4", "ISO-8859-4", 1, "LATIN4 ISO88594 ISO-8859-4"},
    {35, "ISO8859_5", "ISO-8859-5", 1, "ISO88595 ISO-8859-5"},
    {36, "ISO8859_6", "ISO-8859-6", 1, "ISO88596 ISO-8859-6"},
    {37, "ISO8859_7", "ISO-8859-7", 1, "ISO88597 ISO-8859-7"},
    {38, "ISO8859_8", "ISO-8859-8", 1, "ISO88598 ISO-8859-8"},
    {39, "ISO8859_9", "ISO-8859-9", 1, "LATIN5 ISO88599 ISO-8859-9"},
    {40, "ISO8859_13", "ISO-8859-13", 1, "LATIN7 ISO885913 ISO-8859-13"},
    {44, "KSC_5601", "CP949", 2, "KSC5601 WIN_949 DOS_949"},
    {45, "DOS852", "CP852", 1, "DOS_852"},
    {46, "DOS857", "CP857", 1, "DOS_857"},
    {47, "DOS861", "CP861", 1, "DOS_861"},
    {48, "DOS866", "CP866", 1, "DOS_866"},
    {49, "DOS869", "CP869", 1, "DOS_869"},
    {50, "CYRL", nullptr, 1, ""},
    {51, "WIN1250", "CP1250", 1, "WIN_1250"},
    {52, "WIN1251", "CP1251", 1, "WIN_1251"},
    {53, "WIN1252", "CP1252", 1, "WIN_1252"},
    {54, "WIN1253", "CP1253", 1, "WIN_1253"},
    {55, "WIN1254", "CP1254", 1, "WIN_1254"},
    {56, "BIG_5", "BIG5", 2, "BIG5 WIN_950 DOS_950"},
    {57, "GB_2312", "GB2312", 2, "GB2312 WIN_936 DOS_936"},
    {58, "WIN1255", "CP1255", 1, "WIN_1255"},
    {59, "WIN1256", "CP1256", 1, "WIN_1256"},
    {60, "WIN1257", "CP1257", 1, "WIN_1257"},
    {63, "KOI8R", "KOI8-R", 1, ""},
    {64, "KOI8U", "KOI8-U", 1, ""},
    {65, "WIN1258", "CP1258", 1, "WIN_1258"},
    {66, "TIS620", "TIS-620", 1, ""},
    {67, "GBK", "GBK", 2, ""},
    {68, "CP943C", "IBM943", 2, ""},
    {69, "GB18030", "GB18030", 4, ""},
};

const TCharSetRow* FindRow(int id) {
  for (const TCharSetRow& row : kCharSets)
    if (row.Id == id) return &row;
  return nullptr;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

[[noreturn]] void NoConversion(int id) {
  throw EIBClientError("Text of character set " + IBCharSetName(id) +
                       " cannot be converted on this system; connect with character set UTF8");
}

// One direction of one set through iconv. A handle keeps a shift state between calls, so each
// call has it alone.
class TIconv {
public:
  TIconv(const char* to, const char* from) : fHandle(iconv_open(to, from)) {}
  ~TIconv() {
    if (Valid()) iconv_close(fHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Valid() const { return fHandle != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can: answers false at the first sequence it cannot take (`used`
  // then counts the input before it). A sequence cut off at the end counts as one it cannot take.
  bool Convert(std::string_view in, std::string& out, size_t& used) {
    std::lock_guard<std::mutex> lock(fMutex);
    iconv(fHandle, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool ok = true;
    char buffer[1024];
    for (;;) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      size_t rc = iconv(fHandle, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      ok = false;
      break;
    }
    if (ok) {  // the final shift back to the initial state
      char* dst = buffer;
      size_t room = sizeof buffer;
      iconv(fHandle, nullptr, nullptr, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
    }
    used = in.size() - left;
    return ok;
  }

private:
  iconv_t fHandle;
  std::mutex fMutex;
};

// How a set converts, made once per set. A set of one byte per character decodes through a
// table of its 256 bytes; others go through iconv.
struct TCodec {
  std::unique_ptr<TIconv> ToUtf8, FromUtf8;
  bool SingleByte = false;
  std::array<std::string, 256> Table;  // empty: a byte the set does not define
  std::unordered_map<char32_t, unsigned char> Reverse;
};

const TCodec& CodecOf(int id) {
  static std::mutex mutex;
  static std::unordered_map<int, std::unique_ptr<TCodec>> made;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = made.find(id);
  if (it != made.end()) return *it->second;
  const TCharSetRow* row = FindRow(id);
  if (!row || !row->Iconv) NoConversion(id);
  auto codec = std::make_unique<TCodec>();
  codec->ToUtf8 = std::make_unique<TIconv>("UTF-8", row->Iconv);
  codec->FromUtf8 = std::make_unique<TIconv>(row->Iconv, "UTF-8");
  if (!codec->ToUtf8->Valid() || !codec->FromUtf8->Valid()) NoConversion(id);
  // WIN1255 and WIN1258 join a letter and the marks after it: they need the whole text.
  codec->SingleByte = row->BytesPerChar == 1 && id != 58 && id != 65;
  if (codec->SingleByte) {
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      std::string utf8;
      size_t used = 0;
      if (!codec->ToUtf8->Convert(std::string_view(&byte, 1), utf8, used) || utf8.empty()) continue;
      size_t pos = 0;
      codec->Reverse.emplace(Utf8Decode(utf8, pos), static_cast<unsigned char>(b));
      codec->Table[static_cast<size_t>(b)] = std::move(utf8);
    }
  }
  return *made.emplace(id, std::move(codec)).first->second;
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
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

[[noreturn]] void CannotHold(int id, std::string_view text, size_t at) {
  size_t end = at;
  if (at < text.size()) end = Utf8Next(text, at);
  throw EIBClientError("The character '" + std::string(text.substr(at, end - at)) + "' cannot be written in character set " +
                       IBCharSetName(id));
}
}  // namespace

std::string IBCharSetName(int charSet) {
  const TCharSetRow* row = FindRow(charSet);
  return row ? row->Name : std::to_string(charSet);
}

int IBCharSetByName(std::string_view name) {
  std::string key = UpperCase(Trim(std::string(name)));
  if (key.empty()) return IBCharSetNone;
  for (const TCharSetRow& row : kCharSets) {
    if (key == row.Name) return row.Id;
    std::string_view aliases = row.Aliases;
    while (!aliases.empty()) {
      size_t blank = aliases.find(' ');
      if (aliases.substr(0, blank) == key) return row.Id;
      aliases = blank == std::string_view::npos ? std::string_view() : aliases.substr(blank + 1);
    }
  }
  return -1;
}

int IBCharSetBytesPerChar(int charSet) {
  const TCharSetRow* row = FindRow(charSet);
  return row ? row->BytesPerChar : 1;
}

std::string IBDecodeText(int charSet, std::string_view bytes) {
  switch (charSet) {
    case IBCharSetNone: {
      if (Utf8IsValid(bytes)) return std::string(bytes);
      std::string out;
      out.reserve(bytes.size() * 2);
      for (char c : bytes) Utf8Append(out, static_cast<unsigned char>(c));
      return out;
    }
    case IBCharSetOctets: return HexOf(bytes);
    case IBCharSetUnicodeFss:
    case IBCharSetUtf8: return CleanUtf8(bytes);
    default: break;
  }
  if (IsAscii(bytes)) return std::string(bytes);  // ASCII is the same in every set
  const TCodec& codec = CodecOf(charSet);
  std::string out;
  out.reserve(bytes.size() * 2);
  if (codec.SingleByte) {
    for (char c : bytes) {
      const std::string& utf8 = codec.Table[static_cast<unsigned char>(c)];
      if (utf8.empty())
        Utf8Append(out, 0xFFFD);
      else
        out += utf8;
    }
    return out;
  }
  // A sequence the set does not define becomes U+FFFD, and the rest goes on after its first byte.
  while (!bytes.empty()) {
    size_t used = 0;
    if (codec.ToUtf8->Convert(bytes, out, used)) break;
    Utf8Append(out, 0xFFFD);
    bytes.remove_prefix(std::min(bytes.size(), used + 1));
  }
  return out;
}

std::string IBEncodeText(int charSet, std::string_view text) {
  if (charSet == IBCharSetNone || charSet == IBCharSetOctets || charSet == IBCharSetUnicodeFss ||
      charSet == IBCharSetUtf8 || IsAscii(text))
    return std::string(text);
  const TCodec& codec = CodecOf(charSet);
  std::string out;
  out.reserve(text.size());
  if (codec.SingleByte) {
    for (size_t pos = 0; pos < text.size();) {
      size_t at = pos;
      auto it = codec.Reverse.find(Utf8Decode(text, pos));
      if (it == codec.Reverse.end()) CannotHold(charSet, text, at);
      out += static_cast<char>(it->second);
    }
    return out;
  }
  size_t used = 0;
  if (!codec.FromUtf8->Convert(text, out, used)) CannotHold(charSet, text, used);
  return out;
}
