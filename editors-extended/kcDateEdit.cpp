/*
 * Edits dates, with or without a time of day, as text and through a popup calendar. The properties
 * pick a mask from the kind and input kind and turn text into dates and back. A value object per
 * control holds the edit value plus the time of day kept for a date-only editor, and both typed
 * text and calendar picks pass through it. The control creates the calendar on first drop-down,
 * loads it with its change event detached, and then writes picks back as user edits. Text is read
 * through one routine, so validation, display and the popup agree on what counts as a date.
 */
#include "editors-extended/kcDateEdit.h"

#include <algorithm>
#include <cmath>

#include "controls/kcLocalize.h"
#include "editors/kcEditChars.h"
#include "editors/kcFormats.h"
#include "editors/kcStandardMask.h"
#include "platform/core/DateUtils.h"

namespace {

// The time of day as a positive fraction, also for days before day 0: -1.25 truncates to -1, the
// difference is -0.25, and the result is 0.25. Callers put the sign back with DateSign.
double TimePart(double AValue) { return std::fabs(AValue - std::trunc(AValue)); }

bool UseLocaleConversion() { return !GetFormatController()->UseFormatSettings(); }

}  // namespace

// ---- Assigned values ------------------------------------------------------------------------

void TkcDateEditPropertiesValues::Assign(TPersistent* Source) {
  // These values are flags telling which settings were set explicitly. A source of another type
  // passes on just what the inherited Assign takes from it.
  BeginUpdate();
  TkcTextEditPropertiesValues::Assign(Source);
  if (auto* source = dynamic_cast<TkcDateEditPropertiesValues*>(Source)) {
    SetDateButtons(source->fDateButtons);
    SetInputKind(source->fInputKind);
  }
  EndUpdate();
}

// Clearing the two flags is enough to restore the defaults: DateButtons() and InputKind() then
// derive their result from the kind and ignore the stored fields.
void TkcDateEditPropertiesValues::RestoreDefaults() {
  BeginUpdate();
  TkcTextEditPropertiesValues::RestoreDefaults();
  SetDateButtons(false);
  SetInputKind(false);
  EndUpdate();
}

// ---- Properties -----------------------------------------------------------------------------

TkcCustomDateEditProperties::TkcCustomDateEditProperties(TPersistent* AOwner) : TkcCustomPopupEditProperties(AOwner) {
  SetCaseInsensitive(true);
  // Typing edits the text; the calendar opens only when asked for, at its own size.
  ImmediateDropDown = false;
  fPopupSizeable = false;
  // The mask depends on the kind and the input kind, so it is built here for the initial settings.
  UpdateEditMask();
}

// The date flags live in this class, and AssignedValues() must be of it for the DateButtons and
// InputKind queries below to work.
TkcCustomEditPropertiesValuesClass TkcCustomDateEditProperties::GetAssignedValuesClass() {
  return TkcCustomEditPropertiesValuesClass::Of<TkcDateEditPropertiesValues>();
}

void TkcCustomDateEditProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcCustomDateEditProperties*>(Source);
  BeginUpdate();
  TkcCustomPopupEditProperties::Assign(Source);
  if (source) {
    SetArrowsForYear(source->fArrowsForYear);
    // A setting the source left at its default is copied as "not assigned", not as its current
    // value. The target then derives it from its own kind, which SetKind copies a few lines below.
    if (source->AssignedValues()->DateButtons())
      SetDateButtons(source->fDateButtons);
    else
      AssignedValues()->SetDateButtons(false);
    SetDateOnError(source->fDateOnError);
    if (source->AssignedValues()->InputKind())
      SetInputKind(source->fInputKind);
    else
      AssignedValues()->SetInputKind(false);
    SetKind(source->fKind);
    SetSaveTime(source->fSaveTime);
    SetShowTime(source->fShowTime);
    SetWeekNumbers(source->fWeekNumbers);
    SetYearsInMonthList(source->fYearsInMonthList);
    SetTypedDates(source->fTypedDates);
    SetTypedTimeOfDay(source->fTypedTimeOfDay);
  }
  EndUpdate();
}

void TkcCustomDateEditProperties::Changed() {
  // Held back changes are only recorded; the mask follows once they are let through.
  if (!IsChangeLocked()) UpdateEditMask();
  // The inherited notice goes out after the mask is rebuilt, so whatever it reaches already finds
  // the new mask.
  TkcCustomPopupEditProperties::Changed();
}

// The masks come from the format controller, so a change of formats calls for new ones even though
// no property of the editor changed.
void TkcCustomDateEditProperties::FormatChanged() {
  BeginUpdate();
  TkcCustomPopupEditProperties::FormatChanged();
  UpdateEditMask();
  EndUpdate();
}

// Without an explicit setting the buttons follow the kind: Clear and Today for a date editor,
// Clear and Now for one with a time.
TDateButtons TkcCustomDateEditProperties::DateButtons() {
  if (AssignedValues()->DateButtons()) return fDateButtons;
  return fKind == ckDate ? TDateButtons{btnClear, btnToday} : TDateButtons{btnClear, btnNow};
}

void TkcCustomDateEditProperties::SetDateButtons(TDateButtons Value) {
  // An equal value is skipped only if it was already explicit. Setting the value that is the
  // current default still records it, and a later change of kind then leaves the buttons alone.
  if (AssignedValues()->DateButtons() && fDateButtons == Value) return;
  fDateButtons = Value;
  AssignedValues()->SetDateButtons(true);
  Changed();
}

// The default also follows the kind: a regular expression for dates, a fixed mask otherwise. It is
// computed on each call, so callers need not react to a change of kind themselves.
TkcInputKind TkcCustomDateEditProperties::InputKind() {
  if (AssignedValues()->InputKind()) return fInputKind;
  return fKind == ckDate ? ikRegExpr : ikMask;
}

void TkcCustomDateEditProperties::SetInputKind(TkcInputKind Value) {
  // Same rule as for the buttons: setting ikRegExpr explicitly on a date editor keeps it when the
  // kind later becomes ckDateTime, where the default would be ikMask.
  if (AssignedValues()->InputKind() && fInputKind == Value) return;
  fInputKind = Value;
  AssignedValues()->SetInputKind(true);
  Changed();
}

void TkcCustomDateEditProperties::UpdateEditMask() {
  // Setting the mask can report a change, and Changed() calls this method again; the flag stops
  // that recursion.
  if (fUpdatingMask) return;
  fUpdatingMask = true;
  // The mask's own change notices are held back: the caller is already changing.
  BeginUpdate();
  const TkcFormatController* c = GetFormatController();
  try {
    switch (InputKind()) {
      case ikMask:
        SetMaskKind(emkStandard);
        SetEditMask(fKind == ckDateTime ? c->DateTimeStandardMask() : c->DateStandardMask());
        break;
      case ikRegExpr:
        SetMaskKind(emkRegExprEx);
        SetEditMask(fKind == ckDateTime ? c->DateTimeRegExprMask() : c->DateRegExprMask());
        break;
      // Here just the mask text is reset. The mask kind keeps its last value, so it does not tell
      // which input kind is in force.
      case ikStandard: SetEditMask(String()); break;
    }
  } catch (...) {
    // Both the update lock and the flag must be undone before rethrowing. With the flag left set,
    // later calls would return at once and the mask would no longer follow the settings.
    EndUpdate(false);
    fUpdatingMask = false;
    throw;
  }
  EndUpdate(false);
  fUpdatingMask = false;
}

// A bound of 0 means "not set". With both set they count only if the maximum is greater: 100 and
// 50 define neither bound. With 0 and 50, bound 0 is undefined and bound 1 is defined.
bool TkcCustomDateEditProperties::IsValueBoundDefined(int ABound) {
  double mn = MinValue(), mx = MaxValue();
  if (mn != 0 && mx != 0) return mx > mn;
  return (ABound == 0 ? mn : mx) != 0;
}

// The same rule for the pair: true when at least one bound is in force, false for two bounds in
// reversed order.
bool TkcCustomDateEditProperties::IsValueBoundsDefined() {
  double mn = MinValue(), mx = MaxValue();
  if (mn != 0 && mx != 0) return mx > mn;
  return mn != 0 || mx != 0;
}

// The text an editor without a date shows. TextToDateValue and Validate compare against it to
// recognise an empty editor, so it has to match what the mask displays.
String TkcCustomDateEditProperties::GetEmptyText(bool AEditFocused) {
  if (!IsMasked() || MaskKind() != emkStandard) return String();
  TkcStandardMask mask;
  mask.SetMask(EditMask());
  String text = mask.GetEmptyText();
  const TkcFormatController* c = GetFormatController();
  // A custom date-time mask is left out because the position of its time part is not known from
  // the locale's format.
  if (AEditFocused && fKind == ckDateTime && InputKind() == ikMask && !c->DateTimeStandardMaskAssigned) {
    // The empty date-time text shows a zero time rather than blanks.
    size_t n = size_t(TkcFormatController::GetFormatTextLength(c->TimeFormatInfo()));
    String zero;
    DateTimeToTextEx(true, true, false, zero, 0);
    kcChars t = kcToChars(text), z = kcToChars(zero);
    if (n <= t.size() && n <= z.size()) {
      // The time is taken to stand at the end of the text. With a 19-character mask and a time of
      // 8, the first 11 characters stay blank and the last 8 come from the zero time. If either
      // text is shorter than the time, the blanks remain.
      t.replace(t.size() - n, n, z.substr(z.size() - n));
      text = kcFromChars(t);
    }
  }
  return text;
}

// Decides whether the time is shown or cut off. Unfocused, the settings decide alone. Focused, a
// midnight value hides its time unless a mask reserves room for it, and a date editor shows a time
// only as free text: with ShowTime and the default ikRegExpr, 45000.5 shows its time in a cell but
// loses it while edited.
bool TkcCustomDateEditProperties::IsTimePartShown(bool AEditFocused, TDateTime ADate) {
  if (!AEditFocused) return fKind == ckDateTime || fShowTime;
  if (fKind == ckDateTime) return HasTimeOfDay(ADate) || InputKind() == ikMask;
  return fShowTime && HasTimeOfDay(ADate) && InputKind() == ikStandard;
}

// The text form of a date that the editor itself must be able to read again, for the validation
// handler and for a validated value. Trailing blanks are cut because they carry no part of the
// date.
String TkcCustomDateEditProperties::EditingText(TDateTime ADate, bool ADropTime) {
  if (ADropTime) ADate = std::trunc(ADate);
  String text;
  DateTimeToTextEx(InputKind() == ikMask, fKind == ckDateTime, true, text, ADate);
  return TrimRight(text);
}

bool TkcCustomDateEditProperties::ReadDateText(const String& AText, TDateTime& ADate, bool ASmartWords,
                                               bool ADateRequired) {
  // The typed-date reader takes precedence over the other two and gets the time-of-day setting in
  // place of ADateRequired.
  if (fTypedDates) return TryTypedTextToDate(AText, ADate, ASmartWords, fTypedTimeOfDay);
  if (ASmartWords) return TryTextToDate(AText, ADate, ADateRequired);
  // The plain reader has no smart words. A result equal to NullDate counts as a failure here,
  // since that value stands for "no date".
  return TryStrToDateTimeEx(AText, UseLocaleConversion(), ADate, ADateRequired) && ADate != NullDate;
}

// Null is returned both for an empty editor and for unreadable text, unless DateOnError asks for
// today, so callers cannot tell the two cases apart. Both empty texts are compared because the
// focused one may hold a zero time.
Variant TkcCustomDateEditProperties::TextToDateValue(const String& AText) {
  if (Trim(AText).empty() || AText == GetEmptyText(false) || AText == GetEmptyText(true)) return Null();
  TDateTime d;
  if (ReadDateText(AText, d, false, fKind == ckDate)) return Variant::FromDate(d);
  if (fDateOnError == deToday) return Variant::FromDate(fKind == ckDateTime ? Now() : ::Date());
  return Null();
}

// Numbers and dates pass without a range check, as bounds are the business of Validate. A string
// must give a date: a blank one fails, while an unreadable one passes when DateOnError is deToday,
// because it is then replaced.
bool TkcCustomDateEditProperties::IsEditValueValid(Variant& AEditValue, bool) {
  try {
    if (AEditValue.IsNull() || AEditValue.IsEmpty() || AEditValue.VarType() == varDate || AEditValue.IsNumeric())
      return true;
    if (!AEditValue.IsStr()) return false;
    Variant v = TextToDateValue(AEditValue.AsString());
    return !v.IsNull() && v.AsDouble() != NullDate;
  } catch (const Exception&) {
    return false;
  }
}

bool TkcCustomDateEditProperties::IsDisplayTextValid(Variant& ADisplayValue, bool AEditFocused) {
  // With a mask or regular expression the inherited check decides; free text is tried as a date
  // here.
  if (InputKind() != ikStandard) return TkcCustomPopupEditProperties::IsDisplayTextValid(ADisplayValue, AEditFocused);
  // A typed date is free text until it is validated: a paste is taken as it is, and a text that
  // is no date is refused then, with the editor's message.
  if (fTypedDates) return true;
  TDateTime d;
  return ReadDateText(ADisplayValue.IsNull() ? String() : ADisplayValue.AsString(), d, false, fKind == ckDate);
}

void TkcCustomDateEditProperties::EditValueToDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                          bool AEditFocused) {
  // A number equal to NullDate is treated like Null, so an empty date appears as the empty text
  // and not as day 0.
  if (AEditValue.IsNull() || AEditValue.IsEmpty() ||
      ((AEditValue.IsNumeric() || AEditValue.VarType() == varDate) && AEditValue.AsDouble() == NullDate)) {
    ADisplayValue = GetEmptyText(AEditFocused);
    return;
  }
  // Focused, a value that is no date is an error for the caller; a cell shows its own text
  // instead of failing on every repaint.
  auto fail = [&]() {
    if (AEditFocused) throw EConvertError(LocalizeText("Could not convert to date"));
    ADisplayValue = AEditValue.IsStr() ? AEditValue.AsString() : String();
  };
  TDateTime d;
  if (AEditValue.IsStr()) {
    // Strings take the same route as typed text, so DateOnError also applies to them: under
    // deToday an unreadable string is shown as the current date.
    Variant v = TextToDateValue(AEditValue.AsString());
    if (v.IsNull() || v.AsDouble() == NullDate) return fail();
    d = v.AsDouble();
  } else if (AEditValue.IsNumeric() || AEditValue.VarType() == varDate) {
    d = AEditValue.AsDouble();
  } else {
    return fail();
  }
  // The time is cut from the number before formatting, so the formatter sees a plain day and has
  // no time to write.
  if (!IsTimePartShown(AEditFocused, d)) d = std::trunc(d);
  String text;
  try {
    // The editing text writes the year out in full: read back, a two-digit year would land in
    // the century window, and a date left as it was would change.
    if (AEditFocused)
      DateTimeToTextEx(InputKind() == ikMask, fKind == ckDateTime, true, text, d);
    else
      DateTimeToTextEx(false, false, false, text, d);
  } catch (const Exception&) {
    // A date the formatter rejects ends like an unreadable value: an exception while focused,
    // otherwise the string itself, or an empty text for a number.
    return fail();
  }
  // The standard mask's text keeps the blanks after a short AM/PM marker: they hold its room.
  if (!(AEditFocused && InputKind() == ikMask)) text = TrimRight(text);
  // The mask applies while editing, so just the focused text goes through the inherited masked
  // conversion.
  if (AEditFocused && IsMasked())
    TkcCustomPopupEditProperties::EditValueToDisplayValue(text, ADisplayValue, true);
  else
    ADisplayValue = text;
}

std::unique_ptr<TkcMaskEditCustomMode> TkcCustomDateEditProperties::NewMaskMode(TkcEditMaskKind AKind,
                                                                                IkcMaskEditHost* AEdit) {
  if (AKind != emkStandard) return TkcCustomPopupEditProperties::NewMaskMode(AKind, AEdit);
  const TkcFormatController* c = GetFormatController();
  // The format layout is handed over only if the mask was derived from it. For a custom mask it
  // stays null, ItemAt then finds nothing, and the date-specific behaviour of the mode is switched
  // off.
  const TkcDateTimeFormatInfo* info = nullptr;
  if (InputKind() == ikMask)
    info = fKind == ckDateTime ? (c->DateTimeStandardMaskAssigned ? nullptr : &c->DateTimeFormatInfo())
                               : (c->DateStandardMaskAssigned ? nullptr : &c->DateFormatInfo());
  return std::make_unique<TkcDateEditMaskStandardMode>(AEdit, GetMaskModeSettings(), info);
}

bool TkcDateEditMaskStandardMode::ItemAt(int APos, TkcDateTimeFormatItemInfo& AItem) {
  // The layout is trusted only while its length equals that of the mask; after a format change the
  // two could differ and positions would name the wrong part. APos counts from 0, the layout from
  // 1, hence the added 1.
  return fInfo && TkcFormatController::GetMaskLength(*fInfo) == Mask().Count() &&
         TkcFormatController::FindMaskItemAtPos(*fInfo, APos + 1, AItem);
}

// Blanks in hours, minutes and seconds are zeros, matching the zero time in the focused empty
// text, so a partly filled time still reads as a time.
char32_t TkcDateEditMaskStandardMode::GetBlankChar(int APos) {
  TkcDateTimeFormatItemInfo item;
  if (ItemAt(APos, item) && (item.Kind == dtikHour || item.Kind == dtikMin || item.Kind == dtikSec)) return U'0';
  return TkcMaskEditStandardMode::GetBlankChar(APos);
}

// Called when a character may close a field early. On true, AField holds the completed field text.
// Years and AM/PM markers are handled here, other fields by the inherited rule.
bool TkcDateEditMaskStandardMode::EndsField(const kcChars& AText, int AStart, int APos, int AEnd, char32_t ACh,
                                            kcChars& AField) {
  TkcDateTimeFormatItemInfo item;
  // The item counts only if its zone covers exactly the field being ended. Zone starts count from
  // 1: a field from 6 to 10 needs ItemZoneStart 7 and ItemZoneLength 4.
  const bool known = ItemAt(APos, item) && item.ItemZoneStart - 1 == AStart && item.ItemZoneLength == AEnd - AStart;
  const kcChars typed = AText.substr(static_cast<std::size_t>(AStart), static_cast<std::size_t>(APos - AStart));
  if (known && item.Kind == dtikYear && typed.size() == 2 &&
      std::all_of(typed.begin(), typed.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
    // Two typed digits are read through the century window of the format settings and written with
    // four digits: "07" becomes 7, and a window that places it in 2007 yields "2007".
    const int year = ExpandTwoDigitYear(int(typed[0] - U'0') * 10 + int(typed[1] - U'0'), FormatSettings);
    AField = kcToChars(FormatFloat("0000", year));
    return true;
  }
  if (!known || item.Kind != dtikTimeSuffix)
    return TkcMaskEditStandardMode::EndsField(AText, AStart, APos, AEnd, ACh, AField);
  String am = "AM", pm = "PM";
  if (item.TimeSuffixKind == 0) {
    am = "A";
    pm = "P";
  } else if (item.TimeSuffixKind == 2) {
    am = FormatSettings.TimeAMString;
    pm = FormatSettings.TimePMString;
  }
  // The whole marker must match, ignoring case. With "AM" as the marker, "am" ends the field but a
  // lone "a" does not.
  const auto same = [&typed](const String& AMarker) {
    const kcChars m = kcToChars(AMarker);
    return m.size() == typed.size() && std::equal(m.begin(), m.end(), typed.begin(), [](char32_t a, char32_t b) {
             return kcUpperChar(a) == kcUpperChar(b);
           });
  };
  if (!same(am) && !same(pm)) return false;
  // The rest of the zone is filled with the mask's own blanks so the field keeps its width: "AM"
  // in a zone of 4 gets two blanks.
  AField = typed + kcChars(static_cast<std::size_t>(AEnd - APos), TkcMaskEditStandardMode::GetBlankChar(APos));
  return true;
}

// ---- Value logic ----------------------------------------------------------------------------

void TkcDateEditValue::SetEditValue(const Variant& AValue) {
  // A date editor with SaveTime remembers the time of the value it is given, because its text may
  // not show it. 45000.75 keeps 0.75, and typing the day 45010 then stores 45010.75. Without
  // SaveTime the kept time is reset to 0.
  if (fProperties->Kind() == ckDate) {
    fSavedTime = 0;
    if (fProperties->SaveTime()) {
      if (AValue.IsStr()) {
        TDateTime d;
        if (fProperties->ReadDateText(AValue.AsString(), d, false, false)) fSavedTime = TimePart(d);
      } else if ((AValue.IsNumeric() || AValue.VarType() == varDate) && AValue.AsDouble() != NullDate) {
        fSavedTime = TimePart(AValue.AsDouble());
      }
    }
  }
  // The value is stored as given, even a string that is no date; Date() interprets it when asked.
  fEditValue = AValue;
}

TDateTime TkcDateEditValue::Date() const {
  if (fEditValue.IsNull() || fEditValue.IsEmpty()) return NullDate;
  if (fEditValue.IsNumeric() || fEditValue.VarType() == varDate) return fEditValue.AsDouble();
  if (fEditValue.IsStr()) {
    TDateTime d;
    // Stored text is read with smart words and may be a time alone. Unreadable text yields
    // NullDate instead of an error.
    return fProperties->ReadDateText(fEditValue.AsString(), d, true, false) ? d : NullDate;
  }
  return NullDate;
}

void TkcDateEditValue::SetDate(TDateTime AValue) {
  // No date is stored as Null, not as the number NullDate, since CalendarDateChanged tests the
  // stored value for Null.
  if (AValue == NullDate) {
    SetEditValue(Null());
    return;
  }
  // A time given by the caller wins; a bare day takes the kept one. Before day 0 the fraction
  // points away from zero, so day -3 with a kept 0.25 must become -3.25, which DateSign provides.
  if (fProperties->Kind() == ckDate && TimePart(AValue) == 0)
    AValue = fProperties->SaveTime() ? std::trunc(AValue) + DateSign(AValue) * fSavedTime : std::trunc(AValue);
  SetEditValue(Variant::FromDate(AValue));
}

Variant TkcDateEditValue::DisplayValueToEditValue(const String& AText) {
  Variant v = fProperties->TextToDateValue(AText);
  if (v.IsNull() || v.AsDouble() == NullDate) return v;
  double d = v.AsDouble();
  // The kept time replaces whatever time the text has. A newly typed time therefore survives only
  // if Validate ran first and stored it in fSavedTime.
  if (fProperties->Kind() == ckDate && fProperties->SaveTime()) d = std::trunc(d) + DateSign(d) * fSavedTime;
  return Variant::FromDate(d);
}

// Turns the editor's text into the new edit value, or returns false with a message. On success
// ADisplay holds a date variant instead of text, which the control's DisplayValueToEditValue
// passes on unchanged and SetValidatedDisplayValue formats.
bool TkcDateEditValue::Validate(Variant& ADisplay, String& AErrorText, IkcEditHost* AEdit) {
  AErrorText = LocalizeText("Invalid Date");
  bool error = false;
  TDateTime d = 0;
  String text = ADisplay.IsNull() ? String() : ADisplay.AsString();
  bool empty = Trim(text).empty() || text == fProperties->GetEmptyText(true);
  try {
    // A date editor takes no time of day alone ("5p"): it would store day 0 at that time.
    const bool dateRequired = fProperties->Kind() == ckDate;
    if (!empty) error = !fProperties->ReadDateText(text, d, true, dateRequired);
    // With a handler attached DateOnError is not consulted: the handler decides through the error
    // flag and may replace the text.
    if (fProperties->OnValidate) {
      // The handler sees the date as understood, not the typed shorthand.
      if (!empty && !error) ADisplay = fProperties->EditingText(d, false);
      bool changedByUser = false;
      fProperties->DoValidate(ADisplay, AErrorText, error, AEdit, changedByUser);
      text = ADisplay.IsNull() ? String() : ADisplay.AsString();
      empty = Trim(text).empty() || text == fProperties->GetEmptyText(true);
      // The handler's text is read again, even if it left it alone. Clearing the error flag on
      // unreadable text does not let it through, because this reading sets the flag again.
      if (!error && !empty) error = !fProperties->ReadDateText(text, d, true, dateRequired);
    } else if (error) {
      switch (fProperties->DateOnError()) {
        // The error stands, so the text is refused.
        case deNoChange: break;
        case deToday:
          d = fProperties->Kind() == ckDateTime ? Now() : ::Date();
          error = false;
          break;
        case deNull:
          d = NullDate;
          error = false;
          break;
      }
    }
    if (error) return false;
    if (empty || d == NullDate) {
      // An emptied editor holds no date: never a bare time of day on day 0.
      fEditValue = Null();
      fSavedTime = 0;
      ADisplay = fProperties->GetEmptyText(true);
      return true;
    }
    // The comparison includes a time found in the text: with a MaxDate of 45000, 45000.25 is
    // refused.
    if ((fProperties->IsValueBoundDefined(0) && d < fProperties->MinDate()) ||
        (fProperties->IsValueBoundDefined(1) && d > fProperties->MaxDate())) {
      AErrorText = fProperties->GetValidateErrorText(1);
      return false;
    }
    if (fProperties->Kind() == ckDate) {
      // A time in the text becomes the new kept time. Without one, SaveTime puts the old kept time
      // back on the day; otherwise the kept time is dropped.
      if (TimePart(d) != 0)
        fSavedTime = TimePart(d);
      else if (fProperties->SaveTime())
        d = std::trunc(d) + DateSign(d) * fSavedTime;
      else
        fSavedTime = 0;
    }
    // Stored directly and not through SetEditValue, which would set the kept time back to 0 when
    // SaveTime is off.
    fEditValue = Variant::FromDate(d);
    ADisplay = Variant::FromDate(d);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void TkcDateEditValue::CheckEditorValueBounds() {
  TDateTime d = Date();
  // An empty value, or text that reads as no date, is left alone: bounds limit a date but do not
  // create one.
  if (d == NullDate) return;
  if (fProperties->IsValueBoundDefined(0) && d < fProperties->MinDate())
    SetDate(fProperties->MinDate());
  else if (fProperties->IsValueBoundDefined(1) && d > fProperties->MaxDate())
    SetDate(fProperties->MaxDate());
}

// Combines the picked day with a time, produces the text to show, and returns whether the stored
// value changed. The caller must keep the old value beforehand, because it is replaced here.
bool TkcDateEditValue::CalendarDateChanged(TDateTime ASelected, double ATime, TDateTime APopupDate, String& AText) {
  TDateTime d = ASelected;
  if (d != NullDate) {
    // The calendar supplies days; the time comes from its time editor, or, for a date editor with
    // SaveTime, from the date the popup opened with. Picking 45010 after opening on 45000.75 gives
    // 45010.75.
    if (fProperties->Kind() == ckDateTime)
      d = std::trunc(d) + DateSign(d) * TimePart(ATime);
    else if (fProperties->SaveTime() && APopupDate != NullDate)
      d = std::trunc(d) + DateSign(d) * TimePart(APopupDate);
  }
  Variant display;
  fProperties->EditValueToDisplayValue(d == NullDate ? Null() : Variant::FromDate(d), display, true);
  AText = display.AsString();
  if (fProperties->InputKind() == ikStandard && d != NullDate) {
    // A locale format with a two-digit year cannot show every year: write it out in full.
    Variant back = fProperties->TextToDateValue(AText);
    // Days alone are compared, because the text may leave out the time on purpose.
    if (back.IsNull() || std::trunc(back.AsDouble()) != std::trunc(d)) {
      String full;
      DateTimeToTextEx(false, fProperties->Kind() == ckDateTime, true, full,
                       fProperties->IsTimePartShown(true, d) ? d : std::trunc(d));
      AText = TrimRight(full);
    }
  }
  // Stored text that reads as no date also gives NullDate. The second test tells it from Null, so
  // clearing such a value still counts as a change.
  if (Date() == d && (d == NullDate) == (fEditValue.IsNull())) return false;
  fEditValue = d == NullDate ? Null() : Variant::FromDate(d);
  return true;
}

// ---- The popup calendar --------------------------------------------------------------------

void SetupDateEditCalendar(TkcPopupCalendar* ACalendar, TkcCustomDateEditProperties* AProperties,
                           TDateTime APopupDate, TFont* AFont, TColor AColor, bool AFlat) {
  // The owner must detach the calendar's change event before this runs, since loading a date here
  // is not a pick by the user.
  ACalendar->SetColor(AColor);
  ACalendar->SetFlat(AFlat);
  ACalendar->SetDateButtons(AProperties->DateButtons());
  ACalendar->SetArrowsForYear(AProperties->ArrowsForYear());
  ACalendar->SetKind(AProperties->Kind());
  // The time editor shows the parts the locale's date-time format has.
  const TkcDateTimeFormatInfo& info = GetFormatController()->DateTimeFormatInfo();
  TkcTimeEditTimeFormat timeFormat = tfHourMinSec;
  // The finest unit in the format decides: with seconds present all three parts are shown, with
  // minutes but no seconds just hours and minutes. A format without time parts keeps the full
  // form.
  if (info.DefinedItems[dtikSec])
    timeFormat = tfHourMinSec;
  else if (info.DefinedItems[dtikMin])
    timeFormat = tfHourMin;
  else if (info.DefinedItems[dtikHour])
    timeFormat = tfHour;
  bool use24 = true;
  for (const TkcDateTimeFormatItem& item : info.Items)
    if (item.Kind == dtikHour) use24 = item.Data.rfind("24", 0) == 0;
  ACalendar->SetTimeFormat(timeFormat);
  ACalendar->SetUse24HourFormat(use24);
  ACalendar->SetWeekNumbers(AProperties->WeekNumbers());
  ACalendar->YearsInMonthList = AProperties->YearsInMonthList();
  const TDateTime start = APopupDate == NullDate ? Date() : APopupDate;
  if (AProperties->Kind() == ckDateTime) {
    TkcTimeEdit* time = ACalendar->TimeEdit();
    // Change events are locked while the opening time is set, so it is not reported as an edit.
    time->LockChangeEvents(true);
    time->SetTime(std::fabs(start - std::trunc(start)));
    time->LockChangeEvents(false, false);
    ACalendar->Clock()->SetTime(time->Time());
  }
  const TDateTime day = std::trunc(start);
  int y, m, d;
  DecodeDate(day, y, m, d);
  // The view starts on the first of the month: 15 March opens at 1 March.
  ACalendar->SetFirstDate(EncodeDate(y, m, 1));
  ACalendar->SetSelectDate(APopupDate == NullDate ? Date() : day);
  if (AFont) {
    ACalendar->Font()->Assign(AFont);
    // Assign brings the editor's font colour along, so the button text colour has to be set after
    // it.
    ACalendar->Font()->SetColor(clBtnText);
  }
  // Comes last because the layout depends on the settings made above.
  ACalendar->CalculateViewInfo();
}

// ---- The control -------------------------------------------------------------------------------

#include "controls/kcLookAndFeel.h"

TClass TkcCustomDateEditProperties::GetContainerClass() { return TkcDateEdit::StaticClass(); }

TkcCustomEditPopupWindowClass TkcCustomDateEditProperties::GetPopupWindowClass() {
  return TkcDateEditPopupWindow::StaticClass();
}

TkcDateEditPopupWindow::TkcDateEditPopupWindow(TControl* AOwnerControl) : TkcPopupEditPopupWindow(AOwnerControl) {
  // Key preview lets the window see keys before the focused child does, which the forwarding in
  // KeyDown relies on.
  SetKeyPreview(true);
}

// Tells which keys the calendar should handle although another control in the popup has the focus:
// Alt+Up, Alt+Down, F4 without Alt, and Escape on a button or in an unchanged time editor. The
// parent walk is needed because the focus may sit in a child of the time editor.
bool TkcDateEditPopupWindow::IsCalendarKey(WORD AKey, TShiftState AShift) {
  const bool alt = AShift.Contains(ssAlt);
  if ((AKey == VK_UP || AKey == VK_DOWN) && alt) return true;
  if (AKey == VK_F4 && !alt) return true;
  if (AKey != VK_ESCAPE) return false;
  TWinControl* active = ActiveControl();
  if (dynamic_cast<TkcButton*>(active)) return true;
  // The time editor's own Escape first undoes its change; unchanged it closes the popup.
  for (TWinControl* c = active; c; c = c->Parent())
    if (auto* time = dynamic_cast<TkcTimeEdit*>(c)) return !time->ModifiedAfterEnter();
  return false;
}

void TkcDateEditPopupWindow::KeyDown(WORD& Key, TShiftState Shift) {
  auto* edit = dynamic_cast<TkcCustomDateEdit*>(Edit());
  TkcPopupCalendar* calendar = edit ? edit->Calendar() : nullptr;
  // The forwarded message can come back to this window through key preview, and fForwarding keeps
  // it from being sent again. A focused calendar receives the key by itself.
  if (!fForwarding && calendar && calendar->HandleAllocated() && IsCalendarKey(Key, Shift) &&
      ActiveControl() != calendar) {
    const WORD key = Key;
    // Cleared before sending, because the key may close and destroy the window, after which the
    // handler should touch nothing more.
    Key = 0;
    fForwarding = true;
    // The link reports whether this window survived the message; fForwarding may be written only
    // if it did.
    TkcObjectLinkScope link(this);
    try {
      SendMessage(calendar->Handle(), WM_KEYDOWN, key, 0);
    } catch (...) {
      if (link.Alive()) fForwarding = false;
      throw;
    }
    if (link.Alive()) fForwarding = false;
    return;
  }
  TkcPopupEditPopupWindow::KeyDown(Key, Shift);
}

void TkcCustomDateEditProperties::ValidateDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                       IkcEditHost* AEdit) {
  // A date editor validates with its own value object, so the new value and kept time stay with
  // it. For another host a temporary object does the check, and just the display value, message
  // and error flag come back.
  if (AEdit)
    if (auto* edit = dynamic_cast<TkcCustomDateEdit*>(AEdit->GetEditObject())) {
      edit->ValidateText(ADisplayValue, AErrorText, AError);
      return;
    }
  TkcDateEditValue value(this);
  AError = !value.Validate(ADisplayValue, AErrorText, AEdit);
}

TkcCustomDateEdit::~TkcCustomDateEdit() { FreeCalendar(); }

void TkcCustomDateEdit::BeforeDestruction() {
  // The calendar goes while the control is still complete. The destructor calls the same method
  // again, which then finds a null pointer and does nothing.
  FreeCalendar();
  TkcCustomPopupEdit::BeforeDestruction();
}

void TkcCustomDateEdit::FreeCalendar() {
  if (!fCalendar) return;
  TkcPopupCalendar* calendar = fCalendar;
  // Cleared before the calendar is freed, so code running during its destruction does not find it
  // here.
  fCalendar = nullptr;
  // The properties may belong to a repository item and point to a different control by now, so the
  // link is cut only if it is this calendar.
  if (ActiveProperties()->PopupControl() == calendar) ActiveProperties()->SetPopupControl(nullptr);
  calendar->Free();
}

void TkcCustomDateEdit::Initialize() {
  TkcCustomPopupEdit::Initialize();
  TControlStyle style = ControlStyle();
  // Keeps the control's name from being taken over as its text, which in a date editor would be no
  // date.
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  fPopupDate = NullDate;
}

TkcDateEditValue& TkcCustomDateEdit::ValueSide() {
  // Made for the properties in force (a repository item's may replace the own ones).
  if (!fValue) fValue = std::make_unique<TkcDateEditValue>(ActiveProperties());
  return *fValue;
}

void TkcCustomDateEdit::SynchronizeDisplayValue() {
  // A new value object is made because the properties in force may have changed. Loading the edit
  // value also restores the kept time from it.
  fValue = std::make_unique<TkcDateEditValue>(ActiveProperties());
  fValue->SetEditValue(EditValue());
  TkcCustomPopupEdit::SynchronizeDisplayValue();
}

TDateTime TkcCustomDateEdit::Date() { return ValueSide().Date(); }

void TkcCustomDateEdit::SetDate(TDateTime Value) {
  // The value object adds the kept time first; the control then takes over the finished value.
  TkcDateEditValue& value = ValueSide();
  value.SetDate(Value);
  SetEditValue(value.EditValue());
}

void TkcCustomDateEdit::DisplayValueToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  // A date variant comes from a successful Validate and is complete with its time. Converting it
  // through text could lose precision.
  if (ADisplayValue.VarType() == varDate) {
    AEditValue = ADisplayValue;
    return;
  }
  AEditValue = ValueSide().DisplayValueToEditValue(VarIsNull(ADisplayValue) ? String() : VarToStr(ADisplayValue));
}

void TkcCustomDateEdit::ValidateText(Variant& ADisplayValue, String& AErrorText, bool& AError) {
  // The value side keeps the time it validates with (and the one it takes from the text).
  TkcDateEditValue& value = ValueSide();
  AError = !value.Validate(ADisplayValue, AErrorText, this);
  // Validation may have rewritten the display value before failing, so the editor's current text
  // is put back.
  if (AError) ADisplayValue = Variant(Text());
}

void TkcCustomDateEdit::SetValidatedDisplayValue(const Variant& AValue) {
  if (AValue.VarType() != varDate) return TkcCustomPopupEdit::SetValidatedDisplayValue(AValue);
  // A validated date is shown in its editing form, which reads back (with the kept time) as it.
  TkcCustomPopupEdit::SetValidatedDisplayValue(Variant(ActiveProperties()->EditingText(AValue.AsDouble(), false)));
}

void TkcCustomDateEdit::CreatePopupWindow() {
  TkcCustomPopupEdit::CreatePopupWindow();
  // The calendar's buttons and clicks work while the rest of the program runs on.
  if (PopupWindow()) PopupWindow()->ModalLoop = false;
}

void TkcCustomDateEdit::CreateCalendar() {
  // The editor owns the calendar and frees it in FreeCalendar; the popup window is just its
  // parent.
  fCalendar = new TkcPopupCalendar(this);
  fCalendar->SetParent(PopupWindow());
  fCalendar->OnHidePopup = [this](TObject*, int AReason) {
    // Reason 3 cancels, 2 closes, and other reasons count as accepting the date.
    ClosePopupWithReason(AReason == 3 ? crCancel : AReason == 2 ? crClose : crEnter);
  };
  TkcLookAndFeel* look = EditStyle()->LookAndFeel();
  for (TkcButton* b : {fCalendar->ClearButton(), fCalendar->OkButton(), fCalendar->NowButton(), fCalendar->TodayButton()})
    b->LookAndFeel()->SetMasterLookAndFeel(look);
  fCalendar->TimeEdit()->Style()->LookAndFeel()->SetMasterLookAndFeel(look);
}

void TkcCustomDateEdit::DropDown() {
  if (!fCalendar) CreateCalendar();
  // Set on each opening and before the inherited call, because the properties in force may have
  // changed since the calendar was made. SetupPopupWindow relies on the calendar existing by then.
  ActiveProperties()->SetPopupControl(fCalendar);
  TkcCustomPopupEdit::DropDown();
}

void TkcCustomDateEdit::SetupPopupWindow() {
  TkcCustomPopupEdit::SetupPopupWindow();
  // The popup's window first: made on the calendar's demand it would make the calendar's
  // window among its children and the calendar then a second one.
  PopupWindow()->HandleNeeded();
  fCalendar->HandleNeeded();
  fCalendar->OnDateTimeChanged = nullptr;
  // The date of the text being typed, else the value's.
  fPopupDate = Date();
  // Text not yet validated takes precedence, so the calendar opens on what the user sees. If it
  // cannot be read, the value's date stays.
  if (Focused() && !IsValidated() && ModifiedAfterEnter()) {
    TDateTime typed;
    if (ActiveProperties()->ReadDateText(Text(), typed, true, false)) fPopupDate = typed;
  }
  TkcContainerStyle* style = GetActiveStyle();
  SetupDateEditCalendar(fCalendar, ActiveProperties(), fPopupDate, style->GetVisibleFont(), style->GetVisibleColor(),
                        EditStyle()->LookAndFeel()->Kind() != lfStandard);
  // Attached after loading, so from here on a change comes from the user.
  fCalendar->OnDateTimeChanged = TNotifyEvent(this, &TkcCustomDateEdit::CalendarDateChanged);
}

void TkcCustomDateEdit::PopupWindowClosed(TObject* Sender) {
  TkcCustomPopupEdit::PopupWindowClosed(Sender);
  if (fCalendar) fCalendar->CheckHotTrack();
}

void TkcCustomDateEdit::CalendarDateChanged(TObject*) {
  TkcDateEditValue& value = ValueSide();
  // Kept because the value object takes the new date before the editor has agreed to the edit.
  const Variant before = value.EditValue();
  String text;
  const double time = fCalendar->TimeEdit()->Time();
  // Stops only if both value and text are unchanged: picking the same day over half-typed text
  // still rewrites the text.
  if (!value.CalendarDateChanged(fCalendar->SelectDate(), time, fPopupDate, text) && text == Text()) return;
  if (!DoEditing()) {
    // The edit was refused, so the old value goes back, and with it the kept time derived from it.
    value.SetEditValue(before);
    return;
  }
  LockChangeEvents(true);
  try {
    fUserChange = true;
    SetInternalEditValue(value.EditValue());
    fUserChange = false;
    SetModifiedAfterEnter(true);
    // The text is set on the inner editor because it may differ from the one the value alone
    // produces, for instance when the year was written out in full.
    if (text != Text()) InnerTextEdit()->SetText(text);
    SelectAll();
  } catch (...) {
    // The flag and the lock must be released on failure too, or later changes would be taken for
    // user changes and their events held back.
    fUserChange = false;
    LockChangeEvents(false);
    throw;
  }
  LockChangeEvents(false);
}
