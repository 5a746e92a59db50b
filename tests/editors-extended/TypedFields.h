#pragma once
// The fields of a shown text that change with its value, for tests that select a field and type
// its new digits: the span between the texts' common start and end, widened to whole runs of
// digits, in characters.

#include <algorithm>
#include <cstddef>

#include "editors/kcEditChars.h"

struct TChangedFields {
  int Start = 0;
  int OldLength = 0;  // the characters to select in the old text
  kcChars Typed;      // what the new text has in their place
};

inline TChangedFields ChangedFields(const String& AOld, const String& ANew) {
  const kcChars a = kcToChars(AOld), b = kcToChars(ANew);
  const auto digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
  std::size_t end = 0;  // common characters at the end
  while (end < a.size() - start && end < b.size() - start && a[a.size() - 1 - end] == b[b.size() - 1 - end]) ++end;
  while (start > 0 && digit(a[start - 1]) && digit(b[start - 1])) --start;
  while (end > 0 && digit(a[a.size() - end]) && digit(b[b.size() - end])) --end;
  TChangedFields f;
  f.Start = static_cast<int>(start);
  f.OldLength = static_cast<int>(a.size() - end - start);
  f.Typed = b.substr(start, b.size() - end - start);
  return f;
}
