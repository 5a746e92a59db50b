#pragma once
// Character helpers shared by the mask and date engines. Masks count characters, not bytes,
// so texts are taken apart into code points and put together again here.

#include <string>

#include "platform/core/SysUtils.h"

using kcChars = std::u32string;

kcChars kcToChars(const String& Text);
String kcFromChars(const kcChars& Chars);
String kcCharToStr(char32_t Ch);

// A blank (spaces of any width, tabs, line breaks) or a mark that only steers the direction of
// right-to-left text: characters a pasted text may carry around or between its parts.
bool kcIsBlank(char32_t Ch);

// Locale case mapping of one character.
char32_t kcUpperChar(char32_t Ch);
char32_t kcLowerChar(char32_t Ch);

// The separators of the process format settings, read at the moment of the call.
char32_t kcDateSeparator();
char32_t kcTimeSeparator();
char32_t kcDecimalSeparator();
// What a key typed into a number stands for: '.' and ',' type the decimal separator, except the
// locale's thousand separator, which stays itself where the editor groups thousands and is
// dropped (0) elsewhere, so that an amount typed as it is shown is never cut at its first group.
char32_t kcNumberKey(char32_t Key, bool AGroupsThousands);
// The same for an amount, which a locale may show negative in parentheses: the opening one types
// its minus, the closing one nothing. ASettings give the separators the amount is written with.
char32_t kcAmountKey(char32_t Key, bool AGroupsThousands);
char32_t kcAmountKey(char32_t Key, bool AGroupsThousands, const TFormatSettings& ASettings);
