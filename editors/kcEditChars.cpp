/*
 * Converts UTF-8 text to code points and back, and translates typed keys into the characters a
 * number or an amount is written with. The key functions end in the shared rule NumberKey, which
 * works on the format settings handed to it; the amount version deals with parentheses first. A
 * result of 0 means that the key types nothing.
 */
#include "editors/kcEditChars.h"

#include "platform/core/FormatSettings.h"
#include "platform/core/Utf8.h"

kcChars kcToChars(const String& Text) { return Utf8ToUcs4(Text); }
String kcFromChars(const kcChars& Chars) { return Ucs4ToUtf8(Chars); }
String kcCharToStr(char32_t Ch) { return Utf8Encode(Ch); }

char32_t kcUpperChar(char32_t Ch) { return UnicodeUpper(Ch); }
char32_t kcLowerChar(char32_t Ch) { return UnicodeLower(Ch); }

namespace {
// Going through unsigned char keeps a byte above 0x7F from being sign-extended into a huge code
// point where char is signed.
char32_t Widen(char c) { return char32_t(static_cast<unsigned char>(c)); }
}  // namespace

char32_t kcDateSeparator() { return Widen(FormatSettings.DateSeparator); }
char32_t kcTimeSeparator() { return Widen(FormatSettings.TimeSeparator); }
char32_t kcDecimalSeparator() { return Utf8FirstChar(FormatSettings.DecimalSeparator); }

namespace {
char32_t NumberKey(char32_t Key, bool AGroupsThousands, const TFormatSettings& ASettings) {
  // Tested before the '.' and ',' rule: with ',' for thousands and '.' for decimals, ',' yields
  // ',' when grouping and 0 otherwise, not a decimal point.
  if (Key == Utf8FirstChar(ASettings.ThousandSeparator)) return AGroupsThousands ? Key : 0;
  return Key == U'.' || Key == U',' ? Utf8FirstChar(ASettings.DecimalSeparator) : Key;
}
}  // namespace

char32_t kcNumberKey(char32_t Key, bool AGroupsThousands) { return NumberKey(Key, AGroupsThousands, FormatSettings); }

char32_t kcAmountKey(char32_t Key, bool AGroupsThousands) { return kcAmountKey(Key, AGroupsThousands, FormatSettings); }

char32_t kcAmountKey(char32_t Key, bool AGroupsThousands, const TFormatSettings& ASettings) {
  if (Key == U'(') return U'-';
  return Key == U')' ? 0 : NumberKey(Key, AGroupsThousands, ASettings);
}

bool kcIsBlank(char32_t Ch) {
  switch (Ch) {
    case U' ':
    case U'\t':
    case U'\r':
    case U'\n':
    case 0x00A0:
    case 0x2007:
    case 0x202F:
    case 0x200E:
    case 0x200F:
    case 0x061C: return true;
    default: return false;
  }
}
