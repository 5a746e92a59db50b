/*
 * Turns the locale's date, time and currency settings into what the editors work with: edit masks,
 * regular expressions, display formats and the position of each field in the text. A parser breaks
 * a format string into a list of items, and separate functions write the derived strings from that
 * list, so they agree on the order of the fields. The controller redoes all this in Refresh and
 * then tells its listeners, which therefore find the new strings in place. Position lookups add up
 * item lengths that have to match what the mask and format writers produce.
 */
#include "editors/kcFormats.h"

#include <algorithm>
#include <memory>

#include "editors/kcDateUtils.h"
#include "editors/kcEditChars.h"
#include "platform/core/FormatSettings.h"
#include "platform/win/Windows.h"

namespace {

TkcFormatController* gController = nullptr;
// Holds only a controller made by GetFormatController; one constructed elsewhere can be the
// current one without being owned here.
std::unique_ptr<TkcFormatController> gOwnedController;

// ---- format parsing ----------------------------------------------------------------------

class TFormatParser {
public:
  explicit TFormatParser(TkcDateTimeFormatInfo& Info) : fInfo(Info) {}

  // Parses into the caller's info, reading an empty format as "C". On failure the info is emptied
  // again, so no half-read list is left behind.
  bool Run(const String& Format) {
    fInfo = TkcDateTimeFormatInfo();
    bool ok = Parse(Format.empty() ? String("C") : Format, 0);
    if (!ok) {
      fInfo = TkcDateTimeFormatInfo();
      return false;
    }
    auto& items = fInfo.Items;
    auto hour = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.Kind == dtikHour; });
    if (hour != items.end()) {
      // The hour carries its clock as a prefix: "h:mm AM/PM" gives "12H", "HH:mm" gives "24HH".
      // TimeRegExprOf tests this prefix to choose the range of hours.
      hour->Data = (fAmPmRecorded ? "12" : "24") + hour->Data;
    } else {
      // Without an hour an AM/PM mark has nothing to qualify, so the item and its defined flag go
      // together.
      auto suffix = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.Kind == dtikTimeSuffix; });
      if (suffix != items.end()) {
        items.erase(suffix);
        fInfo.DefinedItems[dtikTimeSuffix] = false;
      }
    }
    return true;
  }

private:
  void AddItem(uint8_t Kind, const String& Data) {
    auto& items = fInfo.Items;
    if (Kind == dtikString) {
      // Neighbouring literals are merged into one item, so characters added one at a time end up
      // as a single string.
      if (!items.empty() && items.back().Kind == dtikString)
        items.back().Data += Data;
      else
        items.push_back({Kind, Data});
      return;
    }
    if (Kind != dtikDateSeparator && Kind != dtikTimeSeparator) {
      // Every other kind is kept once and the first occurrence wins; a second hour or month is
      // dropped. Separators may repeat.
      if (fInfo.DefinedItems[Kind]) return;
    }
    fInfo.DefinedItems[Kind] = true;
    items.push_back({Kind, Data});
  }

  bool Parse(const String& Format, int Level) {
    // Locale formats are read by recursion, and one that refers to itself would never end. At
    // level 2 the text is skipped without an error.
    if (Level >= 2) return true;
    // Indexes count characters, not bytes, so literals outside ASCII stay whole.
    const kcChars f = kcToChars(Format);
    const char32_t dateSep = kcDateSeparator(), timeSep = kcTimeSeparator();
    bool sawHour = false, sawAmPm = false;
    char32_t lastLetter = 0;
    size_t i = 0;
    auto upper = [&](size_t k) { return k < f.size() ? kcUpperChar(f[k]) : char32_t(0); };
    auto startsWith = [&](const char32_t* s) {
      for (size_t k = 0; s[k]; ++k)
        if (upper(i + k) != s[k]) return false;
      return true;
    };
    while (i < f.size()) {
      const char32_t c = upper(i);
      // The run ignores case, so "Mm" counts as two of the same letter.
      size_t run = 1;
      while (i + run < f.size() && upper(i + run) == c) ++run;
      if (c == U'"' || c == U'\'') {
        // An unclosed quote takes the rest of the format as literal text. Quoted text leaves
        // lastLetter alone, so in "h'h'mm" the "mm" still means minutes.
        size_t end = i + 1;
        while (end < f.size() && f[end] != f[i]) ++end;
        AddItem(dtikString, kcFromChars(f.substr(i + 1, end - i - 1)));
        i = std::min(end + 1, f.size());
        continue;
      }
      const bool letter = (c >= U'A' && c <= U'Z');
      bool ok = true;
      size_t used = run;
      switch (c) {
        case U'A':
          // The written marks are tested before the runs of A, which stand for day names. The item
          // keeps the text as written, and its length later tells the forms apart: 3 for "a/p", 5
          // for "am/pm", 4 for the locale's own strings.
          if (startsWith(U"AM/PM")) {
            AddItem(dtikTimeSuffix, kcFromChars(f.substr(i, 5)));
            sawAmPm = true;
            used = 5;
          } else if (startsWith(U"A/P")) {
            AddItem(dtikTimeSuffix, kcFromChars(f.substr(i, 3)));
            sawAmPm = true;
            used = 3;
          } else if (startsWith(U"AMPM")) {
            AddItem(dtikTimeSuffix, "AMPM");
            sawAmPm = true;
            used = 4;
          } else if (run >= 4) {
            AddItem(dtikDay, "DDDD");
            used = 4;
          } else if (run == 3) {
            AddItem(dtikDay, "DDD");
          } else {
            AddItem(dtikString, kcCharToStr(f[i]));
            used = 1;
          }
          break;
        case U'C':
          // Short date, a blank and long time, each read one level down; used is 1, so a following
          // C is read on its own.
          ok = Parse(FormatSettings.ShortDateFormat, Level + 1);
          if (ok) AddItem(dtikString, " ");
          ok = ok && Parse(FormatSettings.LongTimeFormat, Level + 1);
          used = 1;
          break;
        case U'D':
          // One to four letters are the day itself, five stand for the locale's short date and six
          // or more for its long date.
          if (run <= 4)
            AddItem(dtikDay, String(run, 'D'));
          else if (run == 5)
            ok = Parse(FormatSettings.ShortDateFormat, Level + 1);
          else
            ok = Parse(FormatSettings.LongDateFormat, Level + 1);
          break;
        case U'E':
        case U'Y': AddItem(dtikYear, run > 2 ? "YYYY" : "YY"); break;
        // Not supported: this fails the whole parse, through any nesting, and Run then empties the
        // info.
        case U'G': return false;
        case U'H':
          AddItem(dtikHour, String(std::min<size_t>(run, 2), 'H'));
          sawHour = true;
          break;
        case U'M':
          // M means minutes when the last format letter was H, and month otherwise. In "MM/dd
          // HH:mm" the first run is the month and the second the minutes, as the colon between
          // does not change lastLetter.
          if (lastLetter == U'H')
            AddItem(dtikMin, String(std::min<size_t>(run, 2), 'N'));
          else
            AddItem(dtikMonth, String(std::min<size_t>(run, 4), 'M'));
          break;
        case U'N': AddItem(dtikMin, String(std::min<size_t>(run, 2), 'N')); break;
        case U'S': AddItem(dtikSec, String(std::min<size_t>(run, 2), 'S')); break;
        case U'Z': AddItem(dtikMSec, String(std::min<size_t>(run, 3), 'Z')); break;
        case U'T':
          ok = Parse(run == 1 ? FormatSettings.ShortTimeFormat : FormatSettings.LongTimeFormat, Level + 1);
          break;
        default:
          used = 1;
          // The date separator is tested first, so where both separators are the same character
          // the item is a date separator, even inside a time.
          if (f[i] == dateSep)
            AddItem(dtikDateSeparator, "");
          else if (f[i] == timeSep)
            AddItem(dtikTimeSeparator, "");
          else
            AddItem(dtikString, kcCharToStr(f[i]));
          break;
      }
      if (!ok) return false;
      if (letter) lastLetter = c;
      i += used;
    }
    // Only a level that had an hour decides the clock. For "C" the nested time format sets the
    // flag, and the outer level, with no hour of its own, leaves it alone.
    if (sawHour) fAmPmRecorded = sawAmPm;
    return true;
  }

  TkcDateTimeFormatInfo& fInfo;
  bool fAmPmRecorded = false;
};

// ---- derived strings ---------------------------------------------------------------------

// The masks and display formats below are what a date is edited in. They write
// the year with four digits whatever the locale's short format: a two-digit year read back
// lands in the century window, so a date left unchanged (1950, 1899, 9999) would change. The
// regular expression, where nothing is laid out in advance, also takes the two digits of the
// locale's own text.

size_t CharCount(const String& s) { return kcToChars(s).size(); }

size_t LongerSuffix() {
  return std::max(CharCount(FormatSettings.TimeAMString), CharCount(FormatSettings.TimePMString));
}

// A quoted literal of a mask expression; a quote inside is doubled so the mask still compiles.
String RegExprQuoted(const String& Text) {
  String r = "'";
  for (char c : Text) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}

// A literal of a date-time display format; a single quote inside goes in double quotes.
String DisplayQuoted(const String& Text) {
  String r = "'";
  for (char c : Text) {
    if (c == '\'')
      r += "'\"'\"'";
    else
      r += c;
  }
  return r + "'";
}

// Writes one fixed place for each character typed: "dd/MM/yyyy" with "/" as separator becomes
// "!99/99/9999;1; ". An empty list gives an empty mask.
String StandardMaskOf(const TkcDateTimeFormatInfo& Info) {
  if (Info.Items.empty()) return "";
  String r = "!";
  for (const auto& item : Info.Items) {
    switch (item.Kind) {
      case dtikString:
        // Each literal character is escaped, so a letter or digit in it is not taken for a mask
        // code.
        for (char32_t c : kcToChars(item.Data)) r += "\\" + kcCharToStr(c);
        break;
      case dtikYear: r += "9999"; break;  // four digits, see above
      case dtikMonth:
      // Names get three letter places, for the full form as well as the short one; ItemLength
      // counts 3 to match.
      case dtikDay: r += item.Data.size() > 2 ? "lll" : "99"; break;
      case dtikHour:
      case dtikMin:
      case dtikSec: r += "99"; break;
      case dtikTimeSuffix:
        if (item.Data.size() == 3)
          r += "c";
        else if (item.Data.size() == 5)
          r += "cc";
        else
          r += String(LongerSuffix(), 'c');
        break;
      case dtikDateSeparator: r += "/"; break;
      case dtikTimeSeparator: r += ":"; break;
      default: break;
    }
  }
  return r + ";1; ";
}

String SeparatorExpr(char Separator) {
  if (Separator == 0) return "";
  if (Separator == ' ') return "' '";
  return "\\" + String(1, Separator);
}

String DateRegExprOf(const TkcDateTimeFormatInfo& Info) {
  String r;
  for (const auto& item : Info.Items) {
    switch (item.Kind) {
      case dtikString: r += RegExprQuoted(item.Data); break;
      // Four digits as the editing text shows them, or two as the locale's own text does (read
      // in the century window), so that neither runs into the next field when typed.
      case dtikYear: r += "\\d\\d(\\d\\d)?"; break;
      // A month is accepted as a number from 1 to 12 or as a name. Long names are used only for
      // "MMMM"; numeric formats take the short ones.
      case dtikMonth: {
        const auto& names = item.Data.size() == 4 ? FormatSettings.LongMonthNames : FormatSettings.ShortMonthNames;
        r += "((0?[1-9]|1[012])|(";
        for (size_t m = 0; m < names.size(); ++m) r += (m ? "|" : "") + RegExprQuoted(names[m]);
        r += "))";
        break;
      }
      // The first branch covers 1 to 29 except 10 and 20, with an optional leading zero; the
      // second adds 10, 20 and 30, the third 31. Zero does not match.
      case dtikDay: r += "([012]?[1-9]|[123]0|31)"; break;
      case dtikDateSeparator: r += SeparatorExpr(FormatSettings.DateSeparator); break;
      case dtikTimeSeparator: r += SeparatorExpr(FormatSettings.TimeSeparator); break;
      default: break;
    }
  }
  return r;
}

String TimeRegExprOf(const TkcDateTimeFormatInfo& Info) {
  String r;
  for (const auto& item : Info.Items) {
    switch (item.Kind) {
      case dtikString: r += RegExprQuoted(item.Data); break;
      // Comparing at position 0 is a prefix test on what Run put there: 1 to 12 for the 12-hour
      // clock, otherwise 0 to 23.
      case dtikHour: r += item.Data.rfind("12", 0) == 0 ? "(0?[1-9]|1[012])" : "([01]?\\d|2[0-3])"; break;
      case dtikMin:
      case dtikSec: r += "[0-5]?\\d"; break;
      case dtikTimeSuffix: {
        // "a/p" and "am/pm" show in the case they are written in, and in lower case through
        // the display format.
        if (item.Data.size() == 3 || item.Data.size() == 5) {
          // The slash sits at index half: "AM/PM" has 5 characters, so half is 2 and the marks are
          // "AM" and, from index 3, "PM". With the lower case added there are four alternatives;
          // marks already in lower case are listed once.
          const size_t half = item.Data.size() / 2;
          std::vector<String> marks;
          for (const String& data : {item.Data, LowerCase(item.Data)})
            for (const String& mark : {data.substr(0, half), data.substr(half + 1)})
              if (std::find(marks.begin(), marks.end(), mark) == marks.end()) marks.push_back(mark);
          String alternatives;
          for (const String& mark : marks) alternatives += (alternatives.empty() ? "" : "|") + RegExprQuoted(mark);
          r += "(" + alternatives + ")?";
        } else {
          const String& am = FormatSettings.TimeAMString;
          const String& pm = FormatSettings.TimePMString;
          // An empty locale string would make an empty alternative, so only filled ones are
          // listed, and with neither the group is left out.
          if (!am.empty() && !pm.empty())
            r += "(" + RegExprQuoted(am) + "|" + RegExprQuoted(pm) + ")?";
          else if (!am.empty() || !pm.empty())
            r += "(" + RegExprQuoted(am.empty() ? pm : am) + ")?";
        }
        break;
      }
      case dtikTimeSeparator: r += SeparatorExpr(FormatSettings.TimeSeparator); break;
      // A time written with the date separator's character (Finnish "H.mm.ss") keeps it.
      case dtikDateSeparator: r += SeparatorExpr(FormatSettings.DateSeparator); break;
      default: break;
    }
  }
  return r;
}

// Numeric fields come out with two digits and names in the short form, whatever the source wrote:
// "d/M/yy" becomes "dd/mm/yyyy" where "/" is the date separator.
String DisplayFormatOf(const TkcDateTimeFormatInfo& Info) {
  String r;
  for (const auto& item : Info.Items) {
    switch (item.Kind) {
      case dtikString: r += DisplayQuoted(item.Data); break;
      case dtikYear: r += "yyyy"; break;  // four digits, see above
      case dtikMonth: r += item.Data.size() > 2 ? "mmm" : "mm"; break;
      case dtikDay: r += item.Data.size() > 2 ? "ddd" : "dd"; break;
      case dtikHour: r += "hh"; break;
      case dtikMin: r += "nn"; break;
      case dtikSec: r += "ss"; break;
      case dtikTimeSuffix:
        r += kcFromChars([&] {
          kcChars c = kcToChars(item.Data);
          for (auto& ch : c) ch = kcLowerChar(ch);
          return c;
        }());
        break;
      case dtikDateSeparator: r += "/"; break;
      case dtikTimeSeparator: r += ":"; break;
      default: break;
    }
  }
  return r;
}

String CurrencyFormatOf(const TFormatSettings& S) {
  // Two decimals give ",0.00". A negative count is raised to 0 before the cast, which would turn
  // it into a huge length.
  const String number = ",0." + String(size_t(std::max(S.CurrencyDecimals, 0)), '0');
  String c;
  for (char ch : S.CurrencyString) {
    // Commas and points in the currency text are quoted, as they have a meaning in a number
    // format: "kr." becomes "kr'.'".
    if (ch == ',' || ch == '.')
      c += String("'") + ch + "'";
    else
      c += ch;
  }
  if (c.empty()) return number + ";-" + number;
  const String& n = number;
  String positive;
  // With "$" and two decimals, case 0 gives "$,0.00" and case 3 gives ",0.00 $". Values outside
  // the listed ones fall to the default.
  switch (S.CurrencyFormat) {
    case 1: positive = n + c; break;
    case 2: positive = c + " " + n; break;
    case 3: positive = n + " " + c; break;
    default: positive = c + n; break;
  }
  String negative;
  // The negative section is chosen separately from the positive one: with "$", case 1 gives
  // "-$,0.00" and the default "($,0.00)".
  switch (S.NegCurrFormat) {
    case 1: negative = "-" + c + n; break;
    case 2: negative = c + "-" + n; break;
    case 3: negative = c + n + "-"; break;
    case 4: negative = "(" + n + c + ")"; break;
    case 5: negative = "-" + n + c; break;
    case 6: negative = n + "-" + c; break;
    case 7: negative = n + c + "-"; break;
    case 8: negative = "-" + n + " " + c; break;
    case 9: negative = "-" + c + " " + n; break;
    case 10: negative = n + " " + c + "-"; break;
    case 11: negative = c + " " + n + "-"; break;
    case 12: negative = c + " -" + n; break;
    case 13: negative = n + "- " + c; break;
    case 14: negative = "(" + c + " " + n + ")"; break;
    case 15: negative = "(" + n + " " + c + ")"; break;
    default: negative = "(" + c + n + ")"; break;
  }
  return positive + ";" + negative;
}

// The short date format with every single "d" and single "M" doubled.
String DateEditTextOf(const String& Format) {
  String r;
  for (size_t i = 0; i < Format.size(); ++i) {
    char c = Format[i];
    r += c;
    if (c != 'd' && c != 'M') continue;
    // A letter is single when neither neighbour is the same, so "d/M/yyyy" becomes "dd/MM/yyyy"
    // while "ddd" stays as it is.
    bool single = (i == 0 || Format[i - 1] != c) && (i + 1 >= Format.size() || Format[i + 1] != c);
    if (single) r += c;
  }
  return r;
}

// AMaskYear: the year as the standard masks lay it out, with four places.
int ItemLength(const TkcDateTimeFormatItem& Item, bool AMaskYear = false) {
  // These lengths must follow StandardMaskOf and the displayed text; if one changes alone,
  // positions after that item point at the wrong field. Milliseconds have no place in the mask and
  // count 0.
  switch (Item.Kind) {
    case dtikString: return int(CharCount(Item.Data));
    case dtikYear: return Item.Data.size() == 2 && !AMaskYear ? 2 : 4;
    case dtikMonth:
    case dtikDay: return Item.Data.size() > 2 ? 3 : 2;
    case dtikHour:
    case dtikMin:
    case dtikSec: return 2;
    case dtikTimeSuffix: return Item.Data.size() == 3 ? 1 : Item.Data.size() == 5 ? 2 : int(LongerSuffix());
    case dtikDateSeparator:
    case dtikTimeSeparator: return 1;
    default: return 0;
  }
}

}  // namespace

// ---- controller --------------------------------------------------------------------------

TkcFormatController::TkcFormatController() { Refresh(); }

TkcFormatController::~TkcFormatController() {
  // Clears the shared pointer only if it is this object, so destroying a second controller leaves
  // the current one in use.
  if (gController == this) gController = nullptr;
}

TkcFormatController* GetFormatController() {
  if (!gController) {
    // The constructor's Refresh already sets gController when it is null, so code called during
    // construction gets this object and does not start another.
    gOwnedController = std::make_unique<TkcFormatController>();
    gController = gOwnedController.get();
  }
  return gController;
}

void TkcFormatController::AddListener(IkcFormatChangedListener* Listener) {
  if (!Listener || std::find(fListeners.begin(), fListeners.end(), Listener) != fListeners.end()) return;
  // Settings that changed since the last read are caught up with first. Earlier listeners are
  // told, and the new one, added afterwards, starts with current strings.
  if (!(fReadSettings == FormatSettings)) FormatSettingsChanged();
  fListeners.push_back(Listener);
}

void TkcFormatController::RemoveListener(IkcFormatChangedListener* Listener) {
  fListeners.erase(std::remove(fListeners.begin(), fListeners.end(), Listener), fListeners.end());
}

void TkcFormatController::NotifyListeners() {
  // Listeners may come and go while they are told; those removed meanwhile are skipped.
  const auto snapshot = fListeners;
  // The live list is searched before the pointer is used, so a listener that was removed and
  // destroyed during the round is not touched. One added during the round is first told in the
  // next.
  for (auto* listener : snapshot)
    if (std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end()) listener->FormatChanged();
}

// Both entry points are called from the platform's event handling: an exception goes to the
// application's handler, never back into the event loop.
void TkcFormatController::FormatSettingsChanged() {
  try {
    Refresh();
    NotifyListeners();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TkcFormatController::SystemTimeChanged() {
  try {
    // Nothing is recalculated here, as the formats do not depend on the clock; only listeners that
    // also implement the time interface are called.
    const auto snapshot = fListeners;
    for (auto* listener : snapshot) {
      if (std::find(fListeners.begin(), fListeners.end(), listener) == fListeners.end()) continue;
      if (auto* time = dynamic_cast<IkcTimeChangedListener*>(listener)) time->TimeChanged();
    }
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TkcFormatController::Refresh() {
  if (!gController) gController = this;
  const TFormatSettings& s = FormatSettings;
  // This copy is what AddListener compares with the live settings to notice a change.
  fReadSettings = s;
  // Here and below, an Assigned flag keeps a value set from outside; without it the next locale
  // change would overwrite that value.
  if (!CurrencyFormatAssigned) fCurrencyDisplayFormat = CurrencyFormatOf(s);
  // Shifts the day number by one and wraps it: 0 becomes 1 and 6 becomes 0.
  if (!WeekStartAssigned) fWeekStart = uint8_t((s.FirstDayOfWeek + 1) % 7);
  // The three lists come before everything derived from them. A format that cannot be parsed
  // leaves its list empty, and the masks made from it are then empty too.
  ParseFormat(s.ShortDateFormat, fDateFormatInfo);
  ParseFormat(s.LongTimeFormat, fTimeFormatInfo);
  ParseFormat(s.ShortDateFormat + " " + s.LongTimeFormat, fDateTimeFormatInfo);
  fDateMask = StandardMaskOf(fDateFormatInfo);
  if (!DateStandardMaskAssigned) fDateStandardMask = fDateMask;
  // Built even when the date mask is assigned, since the date-time expression below starts with
  // it.
  const String dateExpr = DateRegExprOf(fDateFormatInfo);
  if (!DateRegExprMaskAssigned) {
    fDateRegExprMask = dateExpr;
    // The extra words go only into a filled expression, so an empty mask stays empty.
    if (!dateExpr.empty()) AddSmartDateWordsToMask(fDateRegExprMask, false);
  }
  if (!DateTimeRegExprMaskAssigned) {
    const String timeExpr = TimeRegExprOf(fTimeFormatInfo);
    fDateTimeRegExprMask = dateExpr.empty() ? String() : dateExpr + " ' '(" + timeExpr + ")?";
    if (!fDateTimeRegExprMask.empty()) AddSmartDateWordsToMask(fDateTimeRegExprMask, true);
  }
  if (!DateTimeStandardMaskAssigned) fDateTimeStandardMask = StandardMaskOf(fDateTimeFormatInfo);
  fDateDisplayFormat = DisplayFormatOf(fDateFormatInfo);
  fDateTimeDisplayFormat = DisplayFormatOf(fDateTimeFormatInfo);
  fDateEditText = DateEditTextOf(s.ShortDateFormat);
}

bool TkcFormatController::ParseFormat(const String& Format, TkcDateTimeFormatInfo& Info) {
  return TFormatParser(Info).Run(Format);
}

bool TkcFormatController::FindFormatItemAtPos(const TkcDateTimeFormatInfo& Info, int Pos,
                                              TkcDateTimeFormatItemInfo& ItemInfo) {
  return FindItemAtPos(Info, Pos, ItemInfo, false);
}

// Differs from FindFormatItemAtPos in the year alone. For "dd.MM.yy" the year takes places 7 to 10
// here and 7 to 8 there, so position 9 is found only here.
bool TkcFormatController::FindMaskItemAtPos(const TkcDateTimeFormatInfo& Info, int Pos,
                                            TkcDateTimeFormatItemInfo& ItemInfo) {
  return FindItemAtPos(Info, Pos, ItemInfo, true);
}

int TkcFormatController::GetMaskLength(const TkcDateTimeFormatInfo& Info) {
  int n = 0;
  for (const auto& item : Info.Items) n += ItemLength(item, true);
  return n;
}

bool TkcFormatController::FindItemAtPos(const TkcDateTimeFormatInfo& Info, int Pos, TkcDateTimeFormatItemInfo& ItemInfo,
                                        bool AMaskYear) {
  // Positions count from 1. When nothing is found, ItemInfo is left as the caller passed it.
  if (Pos < 1 || Info.Items.empty()) return false;
  int start = 1;
  for (const auto& item : Info.Items) {
    int len = ItemLength(item, AMaskYear);
    // In "dd.MM.yyyy" position 4 skips the day (1 to 2) and the separator (3) and falls in the
    // month, start 4 and length 2. An item of length 0 can never match.
    if (Pos >= start && Pos < start + len) {
      ItemInfo.Kind = item.Kind;
      ItemInfo.ItemZoneStart = start;
      ItemInfo.ItemZoneLength = len;
      // 0 stands for the one-letter mark but also for any other kind of item, so Kind has to be
      // checked first; 1 is the two-letter mark and 2 the locale's strings.
      ItemInfo.TimeSuffixKind = item.Kind != dtikTimeSuffix ? 0
                                : item.Data.size() == 3     ? 0
                                : item.Data.size() == 5     ? 1
                                                            : 2;
      return true;
    }
    start += len;
  }
  return false;
}

// Counts a two-digit year as 2, unlike GetMaskLength: "dd.MM.yy" gives 8 here and 10 there.
int TkcFormatController::GetFormatTextLength(const TkcDateTimeFormatInfo& Info) {
  int n = 0;
  for (const auto& item : Info.Items) n += ItemLength(item);
  return n;
}
