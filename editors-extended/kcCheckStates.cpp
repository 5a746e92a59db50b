/*
 * Turns the check states of a list of items into one Variant edit value and back, as captions,
 * indices, an integer bit mask or a string of state digits. Decoding starts with every item
 * unchecked, lets the chosen format set the items the value names, and unchecks them all again if
 * the value proves invalid. The list formats write grayed items first and checked ones after a
 * semicolon. Small text checks for integers and decimal numbers follow.
 */
#include "editors-extended/kcCheckStates.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Utf8.h"

namespace {

// A decimal number of at least one digit at APos, at most 2147483647.
bool ReadNumber(const String& S, std::size_t& APos, int& AResult) {
  std::int64_t n = 0;
  const std::size_t start = APos;
  while (APos < S.size() && S[APos] >= '0' && S[APos] <= '9') {
    n = n * 10 + (S[APos] - '0');
    // Checked after each digit, so the 64-bit total cannot overflow however long the run is, and
    // the cast to int below is exact.
    if (n > 2147483647) return false;
    ++APos;
  }
  AResult = static_cast<int>(n);
  return APos > start;
}

struct TCaptionEntry {
  String Text;
  bool Checked;
  bool Used = false;
};

bool DecodeCaptions(const String& S, IkcCheckItemCaptions* AItems, TkcCheckStates& AStates) {
  std::vector<TCaptionEntry> entries;
  bool checked = false;
  std::size_t pos = 0;
  while (pos < S.size()) {
    if (S[pos] == ';') {
      if (checked) return false;
      checked = true;
      ++pos;
      continue;
    }
    int length;
    if (!ReadNumber(S, pos, length) || pos >= S.size() || S[pos] != ':') return false;
    ++pos;
    // The length counts characters of the caption.
    std::size_t end = pos;
    // Taking the caption by its length lets it hold semicolons, colons or digits: ";3:a;b" is one
    // checked item with the caption "a;b".
    for (int k = 0; k < length; ++k) {
      if (end >= S.size()) return false;
      end = Utf8Next(S, end);
    }
    entries.push_back({S.substr(pos, end - pos), checked});
    pos = end;
  }
  // A stable sort keeps entries of equal text in written order, so items sharing a caption take
  // them in turn, each entry once.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TCaptionEntry& a, const TCaptionEntry& b) { return a.Text < b.Text; });
  for (int i = 0; i < static_cast<int>(AStates.size()); ++i) {
    const String caption = AItems->GetCaption(i);
    for (TCaptionEntry& e : entries)
      if (!e.Used && AnsiSameText(e.Text, caption)) {
        e.Used = true;
        AStates[static_cast<std::size_t>(i)] = e.Checked ? cbsChecked : cbsGrayed;
        break;
      }
  }
  // An entry that matches no item makes the whole value invalid.
  return std::all_of(entries.begin(), entries.end(), [](const TCaptionEntry& e) { return e.Used; });
}

bool DecodeIndices(const String& S, TkcCheckStates& AStates) {
  bool checked = false;
  bool needNumber = false;
  std::size_t pos = 0;
  while (pos < S.size()) {
    if (S[pos] == ';') {
      if (checked) return false;
      checked = true;
      // A semicolon must be followed by an index: ";2" checks item 2, while "0;" is refused.
      needNumber = true;
      ++pos;
      continue;
    }
    int index;
    if (!ReadNumber(S, pos, index) || index >= static_cast<int>(AStates.size())) return false;
    needNumber = false;
    AStates[static_cast<std::size_t>(index)] = checked ? cbsChecked : cbsGrayed;
    if (pos < S.size() && S[pos] == ',') ++pos;
  }
  return !needNumber;
}

}  // namespace

Variant EncodeCheckStates(const TkcCheckStates& AStates, IkcCheckItemCaptions* AItems,
                          TkcCheckStatesValueFormat AFormat) {
  const int count = static_cast<int>(AStates.size());
  switch (AFormat) {
    case cvfCaptions:
    case cvfIndices: {
      String grayed, checked;
      for (int i = 0; i < count; ++i) {
        const TkcCheckBoxState s = AStates[static_cast<std::size_t>(i)];
        if (s == cbsUnchecked) continue;
        String& list = s == cbsChecked ? checked : grayed;
        if (AFormat == cvfCaptions) {
          const String caption = AItems->GetCaption(i);
          list += std::to_string(Utf8Length(caption)) + ":" + caption;
        } else {
          if (!list.empty()) list += ",";
          list += std::to_string(i);
        }
      }
      // With item 0 grayed and item 2 checked the indices give "0;2"; with no checked item the
      // semicolon is left out.
      return Variant(checked.empty() ? grayed : grayed + ";" + checked);
    }
    case cvfInteger: {
      std::uint64_t bits = 0;
      // The mask has 64 bits, so later items are not stored, and a grayed item is written like an
      // unchecked one. Items 0 and 2 checked give 1 + 4 = 5.
      for (int i = 0; i < std::min(count, 64); ++i)
        if (AStates[static_cast<std::size_t>(i)] == cbsChecked) bits |= std::uint64_t(1) << i;
      return Variant::FromInt64(static_cast<std::int64_t>(bits));
    }
    default: {
      String text;
      for (TkcCheckBoxState s : AStates) text += static_cast<char>('0' + s);
      return Variant(text);
    }
  }
}

bool DecodeCheckStates(const Variant& AValue, IkcCheckItemCaptions* AItems, TkcCheckStatesValueFormat AFormat,
                       TkcCheckStates& AStates) {
  // The decoders rely on this size for their bounds, and items the value does not name stay
  // unchecked.
  AStates.assign(static_cast<std::size_t>(std::max(0, AItems->GetCount())), cbsUnchecked);
  bool valid = false;
  const bool isNull = VarIsNull(AValue);
  switch (AFormat) {
    case cvfCaptions: valid = isNull || (VarIsStr(AValue) && DecodeCaptions(VarToStr(AValue), AItems, AStates)); break;
    case cvfIndices: valid = isNull || (VarIsStr(AValue) && DecodeIndices(VarToStr(AValue), AStates)); break;
    case cvfInteger: {
      std::int64_t bits = 0;
      if (isNull)
        valid = true;
      else if (VarIsStr(AValue))
        valid = TryStrToInt64(VarToStr(AValue), bits);
      else if (VarIsNumeric(AValue) || VarType(AValue) == varDate) {
        try {
          bits = AValue.AsInt64();
          valid = true;
        } catch (const EVariantError&) {
          valid = false;
        }
      }
      if (valid)
        for (std::size_t i = 0; i < std::min<std::size_t>(AStates.size(), 64); ++i)
          AStates[i] = (static_cast<std::uint64_t>(bits) >> i) & 1 ? cbsChecked : cbsUnchecked;
      break;
    }
    default:
      if (isNull) {
        valid = true;
      } else if (VarIsStr(AValue)) {
        const String text = VarToStr(AValue);
        valid = true;
        // A shorter text leaves the remaining items unchecked, and characters beyond the last item
        // are not looked at.
        for (std::size_t i = 0; i < std::min(text.size(), AStates.size()) && valid; ++i) {
          if (text[i] < '0' || text[i] > '2')
            valid = false;
          else
            AStates[i] = static_cast<TkcCheckBoxState>(text[i] - '0');
        }
      }
      break;
  }
  // A decoder may fail midway: with three items "1,9" grays item 1 before index 9 is refused.
  if (!valid) std::fill(AStates.begin(), AStates.end(), cbsUnchecked);
  return valid;
}

bool IsEmptyValue(const Variant& AValue) { return VarIsNull(AValue) || VarIsEmpty(AValue); }

bool IsIntegerText(const String& AText) {
  const String text = Trim(AText);
  int value;
  return !text.empty() && TryStrToInt(text, value);
}

bool IsFloatText(const String& AText) {
  const String text = Trim(AText);
  if (text.empty()) return false;
  const String& separator = FormatSettings.DecimalSeparator;
  int separators = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '-' && i == 0) continue;
    // An empty separator would match at every position, so it is ruled out first. A second
    // separator fails the count and is refused below.
    if (!separator.empty() && text.compare(i, separator.size(), separator) == 0 && ++separators == 1) {
      // The loop's own increment steps over the separator's last byte.
      i += separator.size() - 1;
      continue;
    }
    return false;
  }
  double value;
  return TryStrToFloat(text, value) && std::fabs(value) <= 1.7E308;
}
