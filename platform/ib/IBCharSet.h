#pragma once
// The server's character sets: text bytes of a set to UTF-8 and back.
//
// A set is known by the id the server describes (the low byte of a text column's sub-type; the
// high byte is its collation) or by its name (a connection's lc_ctype). Texts of a set are
// converted through the server's own tables (IBCharSetTables.h), so that a text reads as the
// server shows the same bytes and is written as the bytes the server gives its characters.
// NONE has no declared set: its bytes read as UTF-8 when they are valid UTF-8, else as Latin-1,
// and UTF-8 goes out unchanged. OCTETS are bytes, shown as hexadecimal digits and never
// converted. A byte sequence a set does not define reads as U+FFFD (a lead byte with a trail
// byte of the set as one). Text beyond ASCII in a set the server does not have raises
// EIBClientError.

#include <string>
#include <string_view>

inline constexpr int IBCharSetNone = 0, IBCharSetOctets = 1, IBCharSetUnicodeFss = 3, IBCharSetUtf8 = 4;

// The character set of a text column's sub-type.
inline int IBCharSetOfSubType(int subType) { return subType & 0xFF; }
// The set's name ("WIN1252"), or its number as text when unknown.
std::string IBCharSetName(int charSet);
// The set of a name or one of its aliases, letter case and blanks around ignored; an empty name
// is NONE; -1 when unknown.
int IBCharSetByName(std::string_view name);
// The most bytes one character takes in the set (1 for an unknown one).
int IBCharSetBytesPerChar(int charSet);

// Whether every byte is ASCII, which every set but OCTETS reads alike.
bool IBIsAscii(std::string_view text);
// Bytes of the set as UTF-8 (OCTETS as upper-case hexadecimal digits, two per byte).
std::string IBDecodeText(int charSet, std::string_view bytes);
// UTF-8 text as bytes of the set; NONE and OCTETS take it unchanged. EIBClientError names the
// first character the set cannot hold.
std::string IBEncodeText(int charSet, std::string_view text);
// The bytes an OCTETS value takes for a typed text: an even number of hexadecimal digits (as
// OCTETS show) is read as hexadecimal; any other text gives its own bytes.
std::string IBOctetsOfText(std::string_view text);
