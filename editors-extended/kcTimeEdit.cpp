/*
 * Turns a fixed-width time text into seconds and date-times and back, and drives a masked edit by
 * hour, minute, second and designator. A shared table pairs each display format with a mask, and
 * the two must agree column by column because the text is read by position. For a spin, the
 * properties read the text as seconds, step it and format it again. For a typed character, they
 * decide whether the mask inserts it or the control rewrites the text itself. The date part
 * remembered from the edit value is joined to the time when a text becomes an edit value again.
 */
#include "editors-extended/kcTimeEdit.h"

#include <array>
#include <cmath>

#include "controls/kcLocalize.h"
#include "editors/kcEditChars.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"

namespace {

struct TTimeEditFormats {
  // Indexed by 2 * time format + (24-hour ? 1 : 0), so the even slots hold the 12-hour formats and
  // the odd ones the 24-hour formats.
  std::array<TkcTimeEditFormat, 6> Formats;
  // The designators the 12-hour formats were built for.
  String AM, PM;
  bool Built = false;
};

TTimeEditFormats& Formats() {
  // Fills just the odd, 24-hour slots, which do not depend on the locale. The even slots stay
  // empty until RebuildTimeEditMasks runs, which Table() ensures through Built.
  static TTimeEditFormats formats = [] {
    TTimeEditFormats f;
    f.Formats[1] = {"hh:nn:ss", "00:00:00;1;0"};
    f.Formats[3] = {"hh:nn", "00:00;1;0"};
    f.Formats[5] = {"hh", "00;1;0"};
    return f;
  }();
  return formats;
}

// The formats of the locale in force: the 12-hour ones are built again when the designators
// they were built for are no longer the locale's (the settings changed without a notice).
std::array<TkcTimeEditFormat, 6>& Table() {
  TTimeEditFormats& f = Formats();
  // The rebuild writes into the same static object f refers to, so the reference returned below
  // already shows the new formats.
  if (!f.Built || f.AM != FormatSettings.TimeAMString || f.PM != FormatSettings.TimePMString) RebuildTimeEditMasks();
  return f.Formats;
}

bool LocaleDesignatorsUsable() { return !FormatSettings.TimeAMString.empty() && !FormatSettings.TimePMString.empty(); }

char32_t FoldCase(char32_t c) { return UnicodeUpper(c); }

}  // namespace

void GetTimeEditDesignators(String& AAM, String& APM) {
  // Both strings come from the same source: if the locale lacks one of them, the other is dropped
  // too, so a locale string is never paired with a fallback.
  if (LocaleDesignatorsUsable()) {
    AAM = FormatSettings.TimeAMString;
    APM = FormatSettings.TimePMString;
  } else {
    AAM = "AM";
    APM = "PM";
  }
}

const TkcTimeEditFormat& GetTimeEditFormat(TkcTimeEditTimeFormat ATimeFormat, bool AUse24HourFormat) {
  // For example, tfHourMin is 1, so its 12-hour format is slot 2 and its 24-hour format slot 3.
  // The reference points into the shared table, and a later rebuild changes the strings behind it.
  return Table()[size_t(2 * ATimeFormat + (AUse24HourFormat ? 1 : 0))];
}

void RebuildTimeEditMasks() {
  TTimeEditFormats& f = Formats();
  f.Built = true;
  // The locale's raw strings are kept here, not the "AM" and "PM" fallback. Table() compares
  // against the raw strings, so storing the fallback would cause a rebuild on each call while a
  // designator is empty.
  f.AM = FormatSettings.TimeAMString;
  f.PM = FormatSettings.TimePMString;
  auto& t = f.Formats;
  bool locale = LocaleDesignatorsUsable();
  // In a format string, "ampm" writes the locale's designators and "AM/PM" writes the literal AM
  // or PM, the same pair GetTimeEditDesignators returns in each case.
  String designator = locale ? "ampm" : "AM/PM";
  t[0].DisplayFormat = "hh:nn:ss " + designator;
  t[2].DisplayFormat = "hh:nn " + designator;
  t[4].DisplayFormat = "hh " + designator;
  // The designator zone: a blank where both designators have one, else a character to type.
  // Sized for the longer designator, so neither half of the day is cut off.
  String am, pm;
  GetTimeEditDesignators(am, pm);
  kcChars a = kcToChars(am), p = kcToChars(pm);
  // Starts with the blank that parts the digits from the designator. "AM" and "PM" give " cc" and
  // so the mask "00:00:00 cc;1;0"; "a.m." and "p.m." give " cccc".
  kcChars zone{U' '};
  for (size_t i = 0; i < std::max(a.size(), p.size()); ++i) {
    bool blank = (i >= a.size() || a[i] == U' ') && (i >= p.size() || p[i] == U' ');
    zone.push_back(blank ? U' ' : U'c');
  }
  while (!zone.empty() && zone.back() == U' ') zone.pop_back();
  // Trailing blanks are gone from the zone by now, which matches FormatTime, where they are
  // trimmed from the text.
  String z = kcFromChars(zone);
  t[0].EditMask = String("00:00:00") + z + ";1;0";
  t[2].EditMask = String("00:00") + z + ";1;0";
  t[4].EditMask = String("00") + z + ";1;0";
}

// Tries the digit in place first and repairs the part only if the result is out of range. On
// tcrAccept the typed digit is not yet in APart: the caller must write AChar at ANewOffset. On
// tcrConsumed APart is already complete.
TkcTimeCharResult TimeDigitForPart(String& APart, int AOffset, char32_t& AChar, int AMin, int AMax, int& ANewOffset) {
  if (AChar < U'0' || AChar > U'9') return tcrReject;
  // A mask blank or other non-digit counts as 0, so a half-filled part can still be checked
  // against the range.
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  char typed = static_cast<char>(AChar);
  String p = APart;
  p.resize(2, '0');
  String withTyped = p;
  withTyped[size_t(AOffset)] = typed;
  int value = digit(withTyped[0]) * 10 + digit(withTyped[1]);
  ANewOffset = AOffset;
  if (value >= AMin && value <= AMax) return tcrAccept;
  if (AOffset == 0) {
    // A leading 0 can only fall below the minimum, as in a 12-hour "10" typed over to "00". The
    // old first digit then moves to second place, giving "01".
    if (typed == '0') {
      APart = String("0") + p[0];
      ANewOffset = 1;
      return tcrConsumed;
    }
    // With a maximum of 23, typing 5 over the first digit of "12" gives 52. As 5 exceeds 2, the
    // part becomes "02" with offset 1, and the caller's write of the 5 there makes it "05".
    if (typed - '0' > AMax / 10) {
      // Too big for the first place: it becomes the second digit.
      APart = String("0") + p[1];
      ANewOffset = 1;
      return tcrAccept;
    }
    // The digit suits the first place but not together with the old second digit: 2 typed over
    // "19" would give 29, so the part restarts as "20" with the caret on its second digit.
    APart = String(1, typed) + "0";
    ANewOffset = 1;
    return tcrConsumed;
  }
  // In second place, 0 fails in a 12-hour "00", which is below the minimum of 1. Any other digit
  // that does not fit loses the first digit instead: 7 typed into "20" ends as "07".
  if (typed == '0') return tcrReject;
  APart = String("0") + p[1];
  return tcrAccept;
}

// ---- Properties -----------------------------------------------------------------------------

TkcCustomTimeEditProperties::TkcCustomTimeEditProperties(TPersistent* AOwner) : TkcCustomSpinEditProperties(AOwner) {
  BeginUpdate();
  SetValueType(vtFloat);
  SetIgnoreMaskBlank(true);
  SetIncrement(1.0);
  SetMinValue(0);
  // The spin value counts seconds since midnight, so the last one is 24 * 3600 - 1, or 23:59:59.
  SetMaxValue(86399);
  SetAlwaysShowBlanksAndLiterals(true);
  ApplyEditMask();
  EndUpdate(false);
}

void TkcCustomTimeEditProperties::Assign(TPersistent* Source) {
  BeginUpdate();
  TkcCustomSpinEditProperties::Assign(Source);
  if (auto* source = dynamic_cast<TkcCustomTimeEditProperties*>(Source)) {
    AutoCorrectHours = source->AutoCorrectHours;
    SetShowDate(source->fShowDate);
    // The setters are used rather than the fields because a changed time or hour format must bring
    // its own mask along.
    SetTimeFormat(source->fTimeFormat);
    SetUse24HourFormat(source->fUse24HourFormat);
    SetUseTimeFormatWhenUnfocused(source->fUseTimeFormatWhenUnfocused);
  }
  EndUpdate();
}

void TkcCustomTimeEditProperties::ApplyEditMask() {
  SetEditMask(GetTimeEditFormat(fTimeFormat, fUse24HourFormat).EditMask);
}

void TkcCustomTimeEditProperties::SetTimeFormat(TkcTimeEditTimeFormat Value) {
  if (fTimeFormat == Value) return;
  // Must be stored before ApplyEditMask, which picks the mask by the field's current value.
  fTimeFormat = Value;
  ApplyEditMask();
  Changed();
}

void TkcCustomTimeEditProperties::SetUse24HourFormat(bool Value) {
  if (fUse24HourFormat == Value) return;
  fUse24HourFormat = Value;
  ApplyEditMask();
  Changed();
}

void TkcCustomTimeEditProperties::FormatChanged() {
  // The shared table is rebuilt first, so that ApplyEditMask below reads the mask of the new
  // locale.
  RebuildTimeEditMasks();
  BeginUpdate();
  TkcCustomSpinEditProperties::FormatChanged();
  ApplyEditMask();
  EndUpdate();
}

String TkcCustomTimeEditProperties::FormatTime(double AValue) {
  return TrimRight(FormatDateTime(DisplayFormatOfTime(), AValue));
}

void TkcCustomTimeEditProperties::GetDefaultDisplayValue(Variant& AValue) { AValue = FormatTime(0); }

// Positions beyond the digit columns belong to the designator in 12-hour mode. The digits take 8 -
// 3 * fTimeFormat columns: 8, 5 or 2. Otherwise the letter of the display format in the same
// column names the part, with positions outside the format clamped to its ends.
int TkcCustomTimeEditProperties::GetTimePart(int APos) {
  int maxLength = MaxLength();
  if (maxLength > 0 && maxLength < APos) APos = maxLength;
  if (!fUse24HourFormat && APos > 8 - 3 * fTimeFormat) return tpAMPM;
  String f = UpperCase(DisplayFormatOfTime());
  int n = int(f.size());
  if (n == 0) return tpHour;
  APos = std::clamp(APos, 1, n);
  char c = f[size_t(APos - 1)];
  if (c == 'H') return tpHour;
  if (c == 'N') return tpMin;
  if (c == 'S') return tpSec;
  // The column holds a separator, which counts as the part after it. Position 3 of "hh:nn:ss" is a
  // colon and the character after it is N, so the result is minutes.
  c = f[size_t(std::min(APos, n - 1))];
  return c == 'H' ? tpHour : c == 'N' ? tpMin : tpSec;
}

// Reads two digits at columns 0, 3 and 6 and skips anything there that is no digit, so blanks do
// not fail. "01:02:03" gives 3600 + 120 + 3 = 3723.
int TkcCustomTimeEditProperties::SecondsOfText(const String& AText) {
  auto num = [&](size_t from) {
    int v = 0;
    for (size_t i = from; i < from + 2 && i < AText.size(); ++i)
      if (AText[i] >= '0' && AText[i] <= '9') v = v * 10 + (AText[i] - '0');
    return v;
  };
  int hours = num(0);
  // Hour 12 becomes 0 before the half day is added: "12:30:00 AM" is 1800 and "12:30:00 PM" is
  // 1800 + 43200 = 45000.
  if (!fUse24HourFormat) hours %= 12;
  int seconds = hours * 3600;
  if (fTimeFormat != tfHour) seconds += num(3) * 60;
  if (fTimeFormat == tfHourMinSec) seconds += num(6);
  if (!fUse24HourFormat) {
    String am, pm;
    GetTimeEditDesignators(am, pm);
    String text = TrimRight(AText);
    // The PM string has to end the text exactly, case included; a text without it counts as
    // morning.
    if (!pm.empty() && text.size() >= pm.size() && text.compare(text.size() - pm.size(), pm.size(), pm) == 0)
      seconds += 43200;
  }
  return seconds;
}

double TkcCustomTimeEditProperties::StepIncrement(int ADirection, int ASelStart, double AValue) {
  bool up = IsSpinUp(ADirection);
  int part = GetTimePart(ASelStart + 1);
  // Indexed by TkcTimePart, so the order must stay hours, minutes, seconds, designator.
  static const double seconds[] = {3600, 60, 1, 43200};
  double step = seconds[part];
  // The designator toggles in both directions without leaving the day. Up from 50000 (PM) returns
  // -43200 and lands on 6800; down from 3600 (AM) returns +43200 and lands on 46800.
  if (part == tpAMPM && ((up && AValue >= 43200) || (!up && AValue < 43200))) step = -step;
  // Directions from 2 on move minutes and seconds ten at a time, 600 or 10 seconds; hours and the
  // designator keep their single step.
  if ((part == tpMin || part == tpSec) && ADirection >= 2) step *= 10;
  return up ? step : -step;
}

bool TkcCustomTimeEditProperties::Spin(const String& AText, int ASelStart, int ADirection, String& ANewText,
                                       int& ASelStartOut, int& ASelLength) {
  TkcSpinEngine e = Engine();
  // The engine must work on doubles here, because the result is taken out below with
  // std::get<double>, which throws for another alternative.
  e.ValueType = vtFloat;
  double value = SecondsOfText(AText);
  int part = GetTimePart(ASelStart + 1);
  TkcSpinValue v = value;
  if (!e.GetNextValue(ADirection, v, StepIncrement(ADirection, ASelStart, value))) return false;
  double seconds = std::get<double>(v);
  ANewText = FormatTime(seconds / 86400.0);
  if (part == tpAMPM) {
    String am, pm;
    GetTimeEditDesignators(am, pm);
    kcChars chars = kcToChars(ANewText);
    // Begins right behind the digits; the blanks there are then skipped, so the selection covers
    // the designator alone. Its length is counted in characters, not bytes.
    int start = 8 - 3 * fTimeFormat;
    while (start < int(chars.size()) && chars[size_t(start)] == U' ') ++start;
    ASelStartOut = start;
    ASelLength = int(Utf8Length(seconds >= 43200 ? pm : am));
  } else {
    // Selects the second digit of the part that was stepped: column 1, 4 or 7. A caret on the
    // first separator, column 2, goes to 4 because GetTimePart counts a separator with the part
    // after it.
    ASelStartOut = ASelStart <= 1 ? 1 : ASelStart <= 4 ? 4 : 7;
    ASelLength = 1;
  }
  return true;
}

Variant TkcCustomTimeEditProperties::TextToTime(const String& AText, double ADate) {
  // The text stands in the editor's fixed format, so it is read by position: no locale parser
  // can take one designator for another ("a.g" / "a.k") or misread a separator.
  kcChars chars = kcToChars(AText);
  // In 12-hour mode the fields may not reach into the designator, so reading stops at the digit
  // columns.
  size_t digits = fUse24HourFormat ? chars.size() : std::min(chars.size(), size_t(8 - 3 * fTimeFormat));
  auto field = [&](size_t from, int& value) {
    // A field that starts behind the end is missing and passes, while a half field fails: in
    // "12:3" the minutes start at 3 but need 5 characters.
    if (from + 2 > digits) return from >= digits;  // a missing field reads as 0
    value = 0;
    for (size_t i = from; i < from + 2; ++i) {
      if (chars[i] < U'0' || chars[i] > U'9') return false;
      value = value * 10 + int(chars[i] - U'0');
    }
    return true;
  };
  int h = 0, n = 0, sec = 0;
  // A blank text is accepted as midnight, with all three numbers left at 0.
  bool ok = Trim(AText).empty() ||
            (field(0, h) && (fTimeFormat == tfHour || field(3, n)) && (fTimeFormat != tfHourMinSec || field(6, sec)));
  if (ok && !fUse24HourFormat && !Trim(AText).empty()) {
    String am, pm;
    GetTimeEditDesignators(am, pm);
    String rest = kcFromChars(chars.substr(digits));
    bool isAM = rest.find(am) != String::npos;
    // After this check 12 wraps to 0, so 12 AM gives hour 0 and 12 PM gives 12. A text in which
    // the AM string is not found counts as PM.
    ok = h <= 12;
    h = h % 12 + (isAM ? 0 : 12);
  }
  // An unreadable or out-of-range text becomes midnight on the given date and raises no error.
  if (!ok || h > 23 || n > 59 || sec > 59) h = n = sec = 0;
  double t = (h * 3600 + n * 60 + sec) / 86400.0;
  // In a negative date-time the fraction counts away from zero, so 06:00 on day -2 is -2.25, not
  // -1.75.
  double r = ADate >= 0 ? ADate + t : ADate - t;
  if (r == 0) return Variant(0.0);
  return Variant::FromDate(r);
}

TkcTimeCharResult TkcCustomTimeEditProperties::CharForPos(String& AText, int APos, char32_t& AChar, int& ACaret) {
  kcChars text = kcToChars(AText);
  int part = GetTimePart(APos + 1);
  // Turned into a 0-based column. For the designator of the full format this is 9, one behind the
  // separating blank in column 8.
  int start = GetTimePartStart(part) - 1;
  ACaret = APos;
  if (part == tpAMPM) {
    String am, pm;
    GetTimeEditDesignators(am, pm);
    kcChars a = kcToChars(am), p = kcToChars(pm);
    // Becomes the length of the prefix both designators share, ignoring case. Only the character
    // at k tells them apart: k is 0 for "AM" and "PM", and 2 for "a.g" and "a.k".
    size_t k = 0;
    while (k < a.size() && k < p.size() && FoldCase(a[k]) == FoldCase(p[k])) ++k;
    int offset = APos - start;
    // The separating blank counts as part of the designator but lies before its start, so nothing
    // can be typed there.
    if (offset < 0) return tcrReject;
    if (size_t(offset) == k) {
      const kcChars* chosen = k < a.size() && FoldCase(AChar) == FoldCase(a[k])   ? &a
                              : k < p.size() && FoldCase(AChar) == FoldCase(p[k]) ? &p
                                                                                  : nullptr;
      if (!chosen) return tcrReject;
      // The whole designator is replaced and the caret goes behind it.
      kcChars result = text.substr(0, size_t(start)) + *chosen;
      AText = kcFromChars(result);
      ACaret = int(result.size());
      return tcrConsumed;
    }
    // Away from the deciding character, typing can only confirm what stands there: the shared
    // prefix before k, the shown designator after it. AChar takes over the model's letter, so the
    // case on screen stays.
    const kcChars& model = size_t(offset) < k ? a : text.substr(size_t(start));
    if (size_t(offset) >= model.size() || FoldCase(model[size_t(offset)]) != FoldCase(AChar)) return tcrReject;
    AChar = model[size_t(offset)];
    return tcrAccept;
  }
  // A text shorter than the part is filled up with zeros. The caller sees this as a changed text
  // and writes it itself.
  if (text.size() < size_t(start + 2)) text.resize(size_t(start + 2), U'0');
  String digits = kcFromChars(text.substr(size_t(start), 2));
  int maxValue = part == tpHour ? (fUse24HourFormat ? 23 : 12) : 59;
  int minValue = part == tpHour && !fUse24HourFormat ? 1 : 0;
  int offset = APos - start, newOffset = offset;
  TkcTimeCharResult r = TimeDigitForPart(digits, offset, AChar, minValue, maxValue, newOffset);
  if (r == tcrReject) return r;
  // Writes back the part as the digit rule left it. On tcrAccept the typed digit is still missing
  // and belongs at ACaret.
  text[size_t(start)] = char32_t(digits[0]);
  text[size_t(start + 1)] = char32_t(digits[1]);
  AText = kcFromChars(text);
  ACaret = start + newOffset;
  return r;
}

bool TkcCustomTimeEditProperties::IsDisplayTextValid(Variant& ADisplayValue, bool) {
  TDateTime t;
  String text = Trim(ADisplayValue.IsNull() ? String() : ADisplayValue.AsString());
  // A text with a date is tried first, then a bare time. On success the display value is rewritten
  // as a time in the current format, which drops the date.
  if (!TryStrToDateTime(text, t) && !TryStrToTime(text, t)) return false;
  ADisplayValue = FormatTime(t);
  return true;
}

bool TkcCustomTimeEditProperties::IsEditValueValid(Variant& AEditValue, bool AEditFocused) {
  if (AEditValue.IsNull() || AEditValue.IsEmpty() || AEditValue.IsNumeric() || AEditValue.VarType() == varDate)
    return true;
  if (AEditValue.IsStr()) {
    // Checked on a copy, because IsDisplayTextValid overwrites its argument with the formatted
    // time.
    Variant v = AEditValue;
    return IsDisplayTextValid(v, AEditFocused);
  }
  return false;
}

void TkcCustomTimeEditProperties::EditValueToDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                          bool AEditFocused) {
  if (AEditValue.IsNull() || AEditValue.IsEmpty()) {
    // A focused editor needs digits for its mask and shows midnight, while an unfocused one stays
    // empty.
    ADisplayValue = AEditFocused ? FormatTime(0) : String();
    return;
  }
  double v = 0;
  if (AEditValue.IsStr()) {
    TDateTime t;
    String text = Trim(AEditValue.AsString());
    if (!TryStrToDateTime(text, t) && !TryStrToTime(text, t)) {
      // A stored text that is no time: shown as it is, never replaced by an invented value.
      ADisplayValue = AEditFocused ? FormatTime(0) : AEditValue.AsString();
      return;
    }
    v = t;
  } else if (AEditValue.IsNumeric() || AEditValue.VarType() == varDate) {
    v = AEditValue.AsDouble();
  } else {
    if (AEditFocused) throw EConvertError(LocalizeText("Could not convert to time"));
    ADisplayValue = AEditValue.AsString();  // cells show the value's own text
    return;
  }
  String text;
  try {
    // The focused text must match the mask, so it takes FormatTime whatever the other options say.
    // Unfocused, the date appears only if the value has a day other than 0.
    if (AEditFocused)
      text = FormatTime(v);
    else if (fShowDate && v != 0 && std::trunc(v) != 0)
      text = DateTimeToStr(v);
    else if (fUseTimeFormatWhenUnfocused)
      text = FormatTime(v);
    else
      text = TimeToStr(v);
  } catch (const Exception&) {
    text = AEditFocused ? FormatTime(0) : String();
  }
  ADisplayValue = TrimRight(text);
}

void TkcCustomTimeEditProperties::ValidateDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                       IkcEditHost* AEdit) {
  // An error text the caller has already supplied is kept.
  if (AErrorText.empty()) AErrorText = LocalizeText("Could not convert to time");
  bool changedByUser = false;
  DoValidate(ADisplayValue, AErrorText, AError, AEdit, changedByUser);
}

std::unique_ptr<TkcMaskEditCustomMode> TkcCustomTimeEditProperties::NewMaskMode(TkcEditMaskKind AKind,
                                                                                IkcMaskEditHost* AEdit) {
  if (AKind != emkStandard) return TkcCustomSpinEditProperties::NewMaskMode(AKind, AEdit);
  return std::make_unique<TkcTimeEditMaskMode>(AEdit, GetMaskModeSettings());
}

// Only the designator's positions take any character; the digits' blank is the mask's.
char32_t TkcTimeEditMaskMode::GetBlankChar(int APos) {
  if (APos < 0 || APos >= Mask().Count() || dynamic_cast<const TkcStandardMaskNumericItem*>(Mask().Items(APos)))
    return TkcMaskEditStandardMode::GetBlankChar(APos);
  // Without an edit, or behind the end of its text, the position gets a blank; otherwise the
  // character shown there is given back unchanged.
  const kcChars text = Edit() ? kcToChars(Edit()->GetEditText()) : kcChars();
  return static_cast<std::size_t>(APos) < text.size() ? text[static_cast<std::size_t>(APos)] : U' ';
}

// ---- The control -------------------------------------------------------------------------------

TClass TkcCustomTimeEditProperties::GetContainerClass() { return TkcTimeEdit::StaticClass(); }

void TkcCustomTimeEdit::Initialize() {
  TkcCustomSpinEdit::Initialize();
  SetEditValue(Null());
}

// Truncates toward zero, so -2.25 yields day -2, which fits the sign rule in TextToTime and
// SetTime. Null, an unreadable string or a rejected value leaves the date at 0.
void TkcCustomTimeEdit::RememberDatePart() {
  Variant value = EditValue();
  double date = 0;
  if (value.IsStr()) {
    TDateTime parsed;
    if (TryStrToDateTime(value.AsString(), parsed)) date = parsed;
  } else if (!value.IsNull() && (value.IsNumeric() || value.VarType() == varDate)) {
    Variant checked = value;
    if (ActiveProperties()->IsEditValueValid(checked, false)) date = value.AsDouble();
  }
  fDatePart = std::trunc(date);
}

void TkcCustomTimeEdit::SynchronizeDisplayValue() {
  // The date is taken anew whenever the display follows the value, so that a time typed later
  // lands on the day of the current value.
  RememberDatePart();
  TkcCustomSpinEdit::SynchronizeDisplayValue();
}

String TkcCustomTimeEdit::ValueToText(const Variant& AValue) {
  // The spin side counts seconds while formatting expects a fraction of a day: 43200 becomes 0.5,
  // noon.
  return TkcCustomSpinEdit::ValueToText(Variant(AValue.AsDouble() / 86400.0));
}

Variant TkcCustomTimeEdit::GetValue() { return Variant(static_cast<double>(ActiveProperties()->SecondsOfText(Text()))); }

void TkcCustomTimeEdit::SetValue(const Variant& AValue) {
  if (AValue.IsNumeric()) SetTime(AValue.AsDouble() / 86400.0);
}

void TkcCustomTimeEdit::DisplayValueToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  // A null display value is read as an empty text and therefore gives midnight on the remembered
  // date.
  AEditValue = ActiveProperties()->TextToTime(VarIsNull(ADisplayValue) ? String() : VarToStr(ADisplayValue), fDatePart);
}

double TkcCustomTimeEdit::Time() {
  Variant v;
  // While focused, the text may be ahead of the edit value, so the time is read from what is
  // shown.
  if (Focused())
    DisplayValueToEditValue(Variant(Text()), v, true);
  else
    v = EditValue();
  double t = 0;
  if (v.IsStr()) {
    TDateTime parsed;
    if (TryStrToDateTime(v.AsString(), parsed)) t = parsed;
  } else if (v.IsNumeric() || v.VarType() == varDate) {
    t = v.AsDouble();
  }
  return std::fabs(t - std::trunc(t));
}

// Only the fraction of Value counts; its day is discarded in favour of the remembered one. With a
// date part of -2, a time of 0.25 is stored as -2.25.
void TkcCustomTimeEdit::SetTime(double Value) {
  const double time = std::fabs(Value - std::trunc(Value));
  const double date = fDatePart;
  const double value = date >= 0 ? date + time : date - time;
  fUserChange = true;
  // The flag has to be cleared on failure too, or later changes made by code would still count as
  // the user's.
  try {
    SetEditValue(Variant::FromDate(value));
  } catch (...) {
    fUserChange = false;
    throw;
  }
  fUserChange = false;
}

bool TkcCustomTimeEdit::Spin(int ADirection) {
  LockChangeEvents(true);
  // Releases the lock on each of the returns below, and when something throws.
  struct Unlock {
    TkcCustomTimeEdit* e;
    ~Unlock() { e->LockChangeEvents(false); }
  } unlock{this};
  if (!DoEditing()) return false;
  TkcCustomTimeEditProperties* p = ActiveProperties();
  String text;
  int selStart = 0, selLength = 0;
  if (!p->Spin(Text(), SelStart(), ADirection, text, selStart, selLength)) return false;
  const String old = Text();
  // Taken before the new text is set, so it holds the seconds of the time shown before the step.
  fInternalValue = GetValue();
  InnerTextEdit()->SetText(text);
  if (HandleAllocated()) {
    SetSelStart(selStart);
    SetSelLength(selLength);
  }
  if (text == old) return false;
  SetModifiedAfterEnter(true);
  // Synchronizing after the post also reads the date part again from the posted value.
  if (p->ImmediatePost && CanPostEditValue() && ValidateEdit(true)) {
    PostEditValue(false);
    SynchronizeDisplayValue();
  }
  return true;
}

void TkcCustomTimeEdit::DoEditKeyPress(char32_t& Key) {
  // Every character goes to the mask, which asks IsCharValidForPos.
  TkcCustomMaskEdit::DoEditKeyPress(Key);
}

// A paste of digits types into the parts; any other is a time of day as the locale writes it,
// or of another kind: "31.12.2024", where the time separator is a point, would otherwise be
// typed into the parts digit by digit and give 03:01:12.
void TkcCustomTimeEdit::PasteFromClipboard() {
  if (IsReadOnly()) return;
  const String text = Trim(Clipboard()->AsText());
  TDateTime time;
  // An empty clipboard text counts as digits too and goes on to the inherited paste without an
  // error.
  const bool digits = text.find_first_not_of("0123456789") == String::npos;
  if (!digits && !TryStrToTime(text, time)) {
    if (DoEditing()) HandleValidationError(ActiveProperties()->GetValidateErrorText(0));
    return;
  }
  TkcCustomSpinEdit::PasteFromClipboard();
}

// Returns true only if the mask can insert the character by itself, with text and position
// unchanged. In the other accepted cases the text is set here, AChar is cleared and false is
// returned, so the mask does not type it a second time.
bool TkcCustomTimeEdit::IsCharValidForPos(char32_t& AChar, int APos) {
  const String before = Text();
  String text = before;
  int caret = APos - 1;
  const int pos = APos - 1;
  const TkcTimeCharResult result = ActiveProperties()->CharForPos(text, pos, AChar, caret);
  if (result == tcrReject) return false;
  if (result == tcrAccept && caret == pos && text == before) return true;
  if (result == tcrAccept) {
    // The rule changed the part's other digit or moved the digit on: typed here by hand, since
    // the mask writes into the text it read before asking.
    kcChars chars = kcToChars(text);
    // With 5 typed at the start of "12:00", the text arrives as "02:00" and the caret as 1; the 5
    // goes there, giving "05:00" with the caret moved on to 2.
    if (caret < static_cast<int>(chars.size())) chars[static_cast<std::size_t>(caret)] = AChar;
    text = kcFromChars(chars);
    ++caret;
  }
  TkcCustomMaskEdit::SetEditText(text);
  SetSelection(caret, 0);
  // Read after the text is set, so the internal value matches the time now shown.
  fInternalValue = GetValue();
  AChar = 0;
  return false;
}
