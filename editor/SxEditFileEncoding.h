#pragma once
// The encodings SQL files come in. The editor's lines hold UTF-8; a file is read as Linux has
// it: UTF-8 (a byte-order mark before it is the file's encoding, not text), UTF-16 after its
// byte-order mark, and anything that is not UTF-8 as the 8-bit code page Windows-1252. Saving
// writes the text back in the encoding it was read in, byte for byte when it is unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum TSxFileEncoding : std::uint8_t {
  feUtf8,     // UTF-8 (or ASCII) without a byte-order mark
  feUtf8Bom,  // UTF-8 after the byte-order mark EF BB BF
  feAnsi,     // Windows-1252
  feUtf16LE,  // UTF-16 after the byte-order mark FF FE
  feUtf16BE,  // UTF-16 after the byte-order mark FE FF
};

// The encoding of a file's bytes: UTF-16 when they start with its byte-order mark and are
// well-formed UTF-16 after it; UTF-8 when they start with its mark or are valid UTF-8 (a file
// with the mark keeps the bytes that are not UTF-8 as they are); Windows-1252 otherwise.
TSxFileEncoding SxDetectFileEncoding(std::string_view Data);
// Why bytes that start with a UTF-16 byte-order mark are no UTF-16 text, as a message ("" when
// they start with no such mark or are UTF-16 text): the first lone surrogate, or the half
// character an odd number of bytes ends in, with its line and column in the text before it and
// its byte offset.
std::string SxUtf16Fault(std::string_view Data);
// The byte-order mark written before the text ("" for feUtf8 and feAnsi).
std::string_view SxByteOrderMark(TSxFileEncoding Encoding);
// The name of the encoding as a message shows it.
const char* SxFileEncodingName(TSxFileEncoding Encoding);
// The text of file bytes (byte-order mark included) as UTF-8, without the mark. Every byte of a
// Windows-1252 file is a character (the five bytes the code page leaves free are the control
// characters of the same number), so encoding the text again gives the same bytes.
std::string SxDecodeFileText(std::string_view Data, TSxFileEncoding Encoding);
// The byte offset in Text of the first character the encoding cannot hold, or npos. A byte that
// is not UTF-8 is written as it is in UTF-8 and cannot be written in the other encodings.
std::size_t SxFindUnencodable(std::string_view Text, TSxFileEncoding Encoding);
// Appends Text in the encoding, without a byte-order mark. Text holds only what the encoding
// can (SxFindUnencodable).
void SxAppendEncoded(std::string& Out, std::string_view Text, TSxFileEncoding Encoding);
// Why the character at byte Pos of Line, the text's line LineIndex (0-based), cannot be saved in
// the encoding, as a message: it names the character, its code and where it is.
std::string SxUnencodableMessage(std::string_view Line, int LineIndex, std::size_t Pos, TSxFileEncoding Encoding);
