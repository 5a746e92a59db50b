/*
 * Produces the text that one-line editors and grid cells show for a value, and checks the text
 * typed into them. For display, a value is validated, converted with the edit or display format
 * depending on focus, and then given its character case or password echo. For input, ChangeSelText
 * builds the text after an edit and ValidateDisplayValue tests numeric bounds. Formats, bounds and
 * maximum length share one scheme: a flag in the assigned values decides whether the stored
 * setting counts or a default from the data source or the editor kind does. The free functions at
 * the top read and write number texts with a given set of separators.
 */
#include "editors/kcTextEdit.h"
#include "editors/kcTextEditControl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/CurrencyFormat.h"
#include "platform/core/DateUtils.h"
#include "platform/core/FMTBcd.h"
#include "platform/core/Graphemes.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"

namespace {

bool IsDateValue(const Variant& v) { return VarType(v) == varDate || VarType(v) == varSQLTimeStamp; }

// Compares plain char values, so the bytes of a multi-byte UTF-8 character are simply no digits;
// std::isdigit must not be handed negative chars.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts digits and skips signs and separators: "-1,234.50" gives 6. It serves both to widen a
// precision and to prove that a group holds nothing but digits.
int DigitCount(const String& AText) { return int(std::count_if(AText.begin(), AText.end(), IsDigit)); }

// A currency amount is formatted from its own digits, not from a double's 15.
String FormatNumber(const String& AFormat, const Variant& AValue, const TFormatSettings& ASettings = FormatSettings) {
  return AValue.VarType() == varCurrency ? FormatCurr(AFormat, AValue.AsCurrency(), ASettings)
                                         : FormatFloat(AFormat, AValue.AsDouble(), ASettings);
}

}  // namespace

// ---- Helpers ---------------------------------------------------------------------------------

void ApplyCharCase(String& AText, TEditCharCase ACharCase) {
  if (ACharCase == TEditCharCase::ecUpperCase)
    AText = AnsiUpperCase(AText);
  else if (ACharCase == TEditCharCase::ecLowerCase)
    AText = AnsiLowerCase(AText);
}

void SplitExponent(String& AText, String& AExponent) {
  // Searching an upper-cased copy finds 'e' and 'E' alike. The position is then used in AText
  // itself, which fits as long as upper-casing keeps byte lengths, as it does for a number.
  // "1.5e-3" splits into "1.5" and "e-3".
  const std::size_t pos = AnsiUpperCase(AText).find('E');
  if (pos == String::npos) {
    AExponent.clear();
    return;
  }
  AExponent = AText.substr(pos);
  AText.erase(pos);
}

namespace {
// A number text of no groups written with the process settings' decimal separator, with
// ASettings' one.
String WithDecimalSeparator(const String& AText, const TFormatSettings& ASettings) {
  if (ASettings.DecimalSeparator == FormatSettings.DecimalSeparator) return AText;
  // Empty flags replace the first occurrence alone, which is enough because a number has one
  // decimal separator.
  return StringReplace(AText, FormatSettings.DecimalSeparator, ASettings.DecimalSeparator, TReplaceFlags{});
}
}  // namespace

void RemoveThousandSeparators(String& AText, const TFormatSettings& ASettings) {
  const String& separator = ASettings.ThousandSeparator;
  if (!separator.empty()) AText = StringReplace(AText, separator, "", rfReplaceAll);
}

// Takes out the groups already there before setting new ones, so grouping a grouped text again
// changes nothing. Outer blanks and the exponent are set aside and put back unchanged: with groups
// of three, " 1234567.5e10" becomes " 1,234,567.5e10".
void NormalizeNumberText(String& AText, const TFormatSettings& ASettings) {
  const std::size_t first = AText.find_first_not_of(' ');
  // An empty or all-blank text holds no number to group and stays as it is.
  if (first == String::npos) return;
  const std::size_t last = AText.find_last_not_of(' ');
  const String leading = AText.substr(0, first), trailing = AText.substr(last + 1);
  String number = AText.substr(first, last - first + 1);
  String exponent;
  SplitExponent(number, exponent);
  RemoveThousandSeparators(number, ASettings);
  std::size_t p = number.find(ASettings.DecimalSeparator);
  // With no decimal separator the integer part runs to the end of the number.
  if (p == String::npos) p = number.size();
  const String& separator = ASettings.ThousandSeparator;
  if (!separator.empty()) {
    int digits = 0;
    // Walks left from the decimal point, counting digits. An insertion at i moves just the part
    // already passed, so the positions still to come stay valid. A separator needs a digit on its
    // left, so with groups of three "-123456" becomes "-123,456" and never "-,123,456".
    for (std::size_t i = p; i > 0 && IsDigit(number[i - 1]);) {
      --i;
      if (IsGroupBoundary(++digits, ASettings) && i > 0 && IsDigit(number[i - 1])) number.insert(i, separator);
    }
  }
  AText = leading + number + exponent + trailing;
}

// AValue is 0 whenever the answer is false. The text loses its sign and currency string first,
// then its groups are checked, and only then is it converted.
bool TryAmountTextToFloat(const String& AText, double& AValue, const TFormatSettings& ASettings) {
  AValue = 0;
  String text = Trim(AText);
  bool negative = false;
  // Parentheses count as the minus, so "(12)" is -12. A further sign inside them is not stripped
  // below and makes the text fail.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    negative = true;
    text = text.substr(1, text.size() - 2);
  }
  const String& currency = ASettings.CurrencyString;
  const auto take = [&text](const String& AAffix, bool AFront) {
    // An empty affix must answer false: with no currency string, the loop below would otherwise go
    // on taking nothing forever. The size test keeps the start position from wrapping below zero.
    if (AAffix.empty() || text.size() < AAffix.size()) return false;
    const std::size_t at = AFront ? 0 : text.size() - AAffix.size();
    if (text.compare(at, AAffix.size(), AAffix) != 0) return false;
    text.erase(at, AAffix.size());
    return true;
  };
  // Strips one affix a pass, so currency string, minus and blanks may come in different orders.
  // With "$" as currency, "- $5" loses the minus, then the "$", and the third pass finds nothing
  // and ends the loop. At most one minus is taken.
  for (bool taken = true; taken;) {
    text = Trim(text);
    taken = take(currency, true) || take(currency, false);
    if (!taken && !negative) taken = negative = take("-", true) || take("-", false);
  }
  // Groups must be whole: a decimal separator of another locale ("1,5" where the comma groups)
  // is no group. The last group has three digits, those before it the locale's group size (or
  // three: 1,234,567 where the locale writes 12,34,567), the first at most as many.
  const String& separator = ASettings.ThousandSeparator;
  String mantissa = text, exponent;
  SplitExponent(mantissa, exponent);
  const std::size_t point = mantissa.find(ASettings.DecimalSeparator);
  String integer = mantissa.substr(0, point);
  if (!separator.empty() && integer.find(separator) != String::npos) {
    // A thousand separator after the integer part, as in "1,234.5,6", is refused.
    if (mantissa.find(separator, integer.size()) != String::npos) return false;
    // A sign still in front would spoil the digit count of the first group. Just this copy loses
    // it; mantissa keeps it for the conversion.
    if (!integer.empty() && (integer[0] == '+' || integer[0] == '-')) integer.erase(0, 1);
    std::vector<std::size_t> groups;
    for (std::size_t from = 0;;) {
      // The minimum turns "not found" into the end of the text, which closes the last group. A
      // trailing separator yields a last group of size 0, which fails the size test.
      const std::size_t to = std::min(integer.find(separator, from), integer.size());
      if (DigitCount(integer.substr(from, to - from)) != int(to - from)) return false;
      groups.push_back(to - from);
      if (to == integer.size()) break;
      from = to + separator.size();
    }
    // Tests the sizes collected above. 12,34,567 gives 2, 2, 3: it fails for size 3 because the
    // middle group is too short and passes for size 2. "1,5" gives 1, 1 and fails for both, as the
    // last group needs three digits.
    const auto whole = [&groups](std::size_t size) {
      for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::size_t wanted = g + 1 == groups.size() ? 3 : size;
        if (g == 0 ? groups[g] < 1 || groups[g] > wanted : groups[g] != wanted) return false;
      }
      return true;
    };
    // The lower limit of 1 keeps a zero or negative GroupSize from becoming a nonsensical unsigned
    // size.
    if (!whole(3) && !whole(static_cast<std::size_t>(std::max(ASettings.GroupSize, 1)))) return false;
  }
  String plain = mantissa + exponent;
  if (!separator.empty()) plain = StringReplace(plain, separator, "", rfReplaceAll);
  double value = 0;
  // The text can be empty by now, as for a lone currency string or "()". A sign left after a minus
  // was already found would be a second one.
  if (plain.empty() || (negative && (plain[0] == '-' || plain[0] == '+')) || !TryStrToFloat(plain, value, ASettings))
    return false;
  // A number a double cannot hold is not read as another one (0 for 1E-400).
  const bool zeroDigits = std::none_of(mantissa.begin(), mantissa.end(), [](char c) { return c >= '1' && c <= '9'; });
  if (!std::isfinite(value) || (value == 0 && !zeroDigits)) return false;
  AValue = negative ? -value : value;
  return true;
}

// Takes the text by value because it strips the separators for the test. Group sizes are not
// checked here, unlike in TryAmountTextToFloat.
bool IsNumericText(String AText, const TFormatSettings& ASettings) {
  RemoveThousandSeparators(AText, ASettings);
  double value = 0;
  return !AText.empty() && TryStrToFloat(AText, value, ASettings);
}

// ---- Assigned values -------------------------------------------------------------------------

void TkcTextEditPropertiesValues::Assign(TPersistent* Source) {
  // Copies just the flags that say which settings are assigned; the settings themselves are copied
  // by the Assign of the properties. A source of another class is left to the base.
  if (auto* source = dynamic_cast<TkcTextEditPropertiesValues*>(Source)) {
    BeginUpdate();
    TkcCustomEditPropertiesValues::Assign(Source);
    SetDisplayFormat(source->fDisplayFormat);
    SetEditFormat(source->fEditFormat);
    SetMaxLength(source->fMaxLength);
    SetMaxValue(source->fMaxValue);
    SetMinValue(source->fMinValue);
    EndUpdate();
    return;
  }
  TkcCustomEditPropertiesValues::Assign(Source);
}

// Clearing a flag leaves the stored setting in the properties, but their getters test the flag
// first and go back to the default.
void TkcTextEditPropertiesValues::RestoreDefaults() {
  BeginUpdate();
  TkcCustomEditPropertiesValues::RestoreDefaults();
  SetDisplayFormat(false);
  SetEditFormat(false);
  SetMaxLength(false);
  SetMaxValue(false);
  SetMinValue(false);
  EndUpdate();
}

// Goes through MaxLengthChanged, which editor kinds can override, and not through the plain flag
// setter. It must run after the flag is set, since MaxLength() reads the flag.
void TkcTextEditPropertiesValues::SetMaxLength(bool Value) {
  if (fMaxLength == Value) return;
  fMaxLength = Value;
  if (auto* p = dynamic_cast<TkcCustomTextEditProperties*>(Properties())) p->MaxLengthChanged();
}

// ---- Properties ------------------------------------------------------------------------------

TkcCustomTextEditProperties::TkcCustomTextEditProperties(TPersistent* AOwner)
    : TkcCustomEditProperties(AOwner), fLookupItems(std::make_unique<TStringList>()) {
  // A change made directly in the list counts as a change of the properties. The handler captures
  // this, so the destructor has to detach it.
  fLookupItems->OnChange = [this](TObject*) { Changed(); };
  GetFormatController()->AddListener(this);
}

TkcCustomTextEditProperties::~TkcCustomTextEditProperties() {
  // Undoes the constructor's registration, so the format controller does not call a destroyed
  // listener.
  GetFormatController()->RemoveListener(this);
  fLookupItems->OnChange = nullptr;
}

TkcCustomEditPropertiesValuesClass TkcCustomTextEditProperties::GetAssignedValuesClass() {
  return TkcCustomEditPropertiesValuesClass::Of<TkcTextEditPropertiesValues>();
}

void TkcCustomTextEditProperties::Assign(TPersistent* Source) {
  // A source that is not a text kind gets the base's handling alone.
  auto* source = dynamic_cast<TkcCustomTextEditProperties*>(Source);
  if (!source) {
    TkcCustomEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TkcCustomEditProperties::Assign(Source);
    SetCharCase(source->CharCase());
    EchoMode = source->EchoMode;
    SetFixedListSelection(source->FixedListSelection());
    fHideCursor = source->fHideCursor;
    HideSelection = source->HideSelection;
    ImmediateUpdateText = source->ImmediateUpdateText;
    IncrementalSearch = source->IncrementalSearch;
    MRUMode = source->MRUMode;
    ValidChars = source->ValidChars;
    // Sorting is off while the lines are copied so that they arrive in the source's order; the
    // source's own setting follows.
    SetLookupItemsSorted(false);
    fLookupItems->Assign(source->LookupItems());
    SetLookupItemsSorted(source->LookupItemsSorted());
    TkcTextEditPropertiesValues* own = AssignedValues();
    TkcTextEditPropertiesValues* theirs = source->AssignedValues();
    // The flag is cleared first and set again by the setter only if the source has the setting
    // assigned. Otherwise this object keeps following its own defaults and does not freeze the
    // source's current ones. Clearing also gets the setter past its early return for equal values.
    // The four settings below work the same way.
    own->SetDisplayFormat(false);
    if (theirs->DisplayFormat()) SetDisplayFormat(source->DisplayFormat());
    own->SetEditFormat(false);
    if (theirs->EditFormat()) SetEditFormat(source->EditFormat());
    own->SetMaxLength(false);
    if (theirs->MaxLength()) SetMaxLength(source->MaxLength());
    own->SetMaxValue(false);
    if (theirs->MaxValue()) SetMaxValue(source->MaxValue());
    own->SetMinValue(false);
    if (theirs->MinValue()) SetMinValue(source->MinValue());
    OEMConvert = source->OEMConvert;
    PasswordChar = source->PasswordChar;
    UseDisplayFormatWhenEditing = source->UseDisplayFormatWhenEditing;
    OnNewLookupDisplayText = source->OnNewLookupDisplayText;
  } catch (...) {
    // An exception must still close the update block opened above, or the object would stay in its
    // updating state.
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

void TkcCustomTextEditProperties::AlignmentChangedHandler(TObject* Sender) {
  BeginUpdate();
  TkcCustomEditProperties::AlignmentChangedHandler(Sender);
  EndUpdate(true);
}

void TkcCustomTextEditProperties::SetAlignment(TkcEditAlignment* Value) {
  BeginUpdate();
  TkcCustomEditProperties::SetAlignment(Value);
  EndUpdate(true);
}

String TkcCustomTextEditProperties::GetValidateErrorText(int AErrorKind) {
  // Kind 1 is the one CheckValueBounds asks for; other kinds go to the base.
  if (AErrorKind == 1) return LocalizeText("Value out of bounds");
  return TkcCustomEditProperties::GetValidateErrorText(AErrorKind);
}

int TkcCustomTextEditProperties::GetOperationSupport() {
  return TkcCustomEditProperties::GetOperationSupport() | kcTextEditOperationSupport;
}

void TkcCustomTextEditProperties::FormatChanged() {
  // The flag is up just while Changed() runs, so code called from there can tell a format change
  // from an ordinary one by FormatChanging(). The catch block lowers it before rethrowing, or
  // later changes would look like format changes too.
  fFormatChanging = true;
  try {
    Changed();
  } catch (...) {
    fFormatChanging = false;
    throw;
  }
  fFormatChanging = false;
}

// ---- Display text ----------------------------------------------------------------------------

WideString TkcCustomTextEditProperties::GetDisplayText(const Variant& AEditValue, bool, bool AIsInplace) {
  String text;
  // A value the source has already formatted is shown as it comes, without format or validity
  // check.
  if (IsValueFormattedBySource()) {
    text = VarToStr(AEditValue);
  } else {
    // In-place text is always converted as unfocused. Outside a container, the focused form is
    // used unless the kind's display depends on focus.
    const bool focused = !AIsInplace && !IsDisplayFocusDependent();
    Variant display;
    ConvertEditValueForDisplay(AEditValue, focused, display);
    text = VarToStr(display);
  }
  // Runs for both branches, so password echo also covers text the source formatted.
  PrepareDisplayText(text);
  return Utf8ToWide(text);
}

void TkcCustomTextEditProperties::ConvertEditValueForDisplay(const Variant& AEditValue, bool AEditFocused,
                                                             Variant& ADisplayValue) {
  // Works on a copy because the validity check may rewrite a string, for instance to the character
  // case, and the rewritten value is what gets converted.
  Variant value = AEditValue;
  // A value that fails the check is still shown, in plain form without a format. The base check
  // refuses strings alone; the date branch serves kinds whose override refuses dates.
  if (IsEditValueValid(value, AEditFocused))
    EditValueToDisplayValue(value, ADisplayValue, AEditFocused);
  else if (IsDateValue(value))
    ADisplayValue = DateTimeToStr(VarToDateTime(value));
  else
    ADisplayValue = VarToStr(value);
}

void TkcCustomTextEditProperties::PrepareDisplayText(String& AText) {
  if (EchoMode == eemPassword) {
    // Writes one echo character per character, not per byte: "né" takes three bytes in UTF-8 but
    // shows two. A PasswordChar of '\0' means '*'.
    AText = String(Utf8Length(AText), PasswordChar == '\0' ? '*' : PasswordChar);
    return;
  }
  ApplyCharCase(AText, fCharCase);
}

bool TkcCustomTextEditProperties::IsEditValueValid(Variant& AEditValue, bool AEditFocused) {
  // Null and non-string values pass unchecked; strings face the same test as typed text, which may
  // also change their case in place.
  if (AEditValue.IsNull() || !AEditValue.IsStr()) return true;
  return IsDisplayTextValid(AEditValue, AEditFocused);
}

void TkcCustomTextEditProperties::EditValueToDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                          bool AEditFocused) {
  // Kinds that are not numeric show the plain text, focused or not; formats and separators matter
  // from here on.
  if (!IsEditValueNumeric()) {
    ADisplayValue = VarToStr(AEditValue);
    return;
  }
  if (AEditValue.IsNull() || AEditValue.IsEmpty()) {
    ADisplayValue = String();
    return;
  }
  // Raised outside the try block below, so it reaches the caller, unlike a format failure on an
  // unfocused value.
  if (!AEditValue.IsNumeric() && !AEditValue.IsStr())
    throw EConvertError(LocalizeText("Could not convert to numeric value"));
  const String plain = VarToStr(AEditValue);
  if (AEditFocused) {
    // The separators of the text edited are those the unfocused text shows.
    const TFormatSettings settings = DisplayFormatSettings();
    bool isCurrency = false, hasCustomText = false;
    String format;
    GetEditFormatInfo(isCurrency, hasCustomText, format, nullptr);
    int precision = DefaultValuesProvider() ? DefaultValuesProvider()->GetDefaultPrecision() : 15;
    // An exact value (integer, currency, decimal text) shows every digit it has while edited:
    // cut to the precision, leaving the editor would store another number.
    if (!AEditValue.IsFloat()) precision = std::max(precision, DigitCount(plain));
    TBcd bcd;
    // BcdToStrF writes the process settings' decimal separator, which is then exchanged for the
    // one of the display. With two currency decimals and a comma there, 12.5 becomes "12,50". A
    // text that is no decimal number stays plain.
    if (isCurrency) {
      const int decimals = FormatSettings.CurrencyDecimals;
      ADisplayValue =
          TryStrToBcd(plain, bcd) ? WithDecimalSeparator(BcdToStrF(bcd, ffFixed, precision, decimals), settings) : plain;
      return;
    }
    // An edit format takes over the whole layout, so neither the precision nor the grouping below
    // applies.
    if (!format.empty()) {
      ADisplayValue = FormatNumber(format, AEditValue, settings);
      return;
    }
    // A float is written by its own formatting: a decimal of fixed places would show 2.5E-300
    // as 0, and the value would be lost when the text is left.
    String text = AEditValue.IsFloat()      ? FloatToStrF(AEditValue.AsDouble(), ffGeneral, precision, 0, settings)
                  : TryStrToBcd(plain, bcd) ? WithDecimalSeparator(BcdToStrF(bcd, ffGeneral, precision, 0), settings)
                                            : plain;
    // Grouping comes last, on the finished text, and with the same settings, so that its
    // separators match the decimal one just written.
    if (IsThousandSeparatorShown(false)) NormalizeNumberText(text, settings);
    ADisplayValue = text;
    return;
  }
  const String format = DisplayFormat();
  if (format.empty()) {
    ADisplayValue = plain;
    return;
  }
  // A text that is no number keeps its plain form: painting a cell never fails on it.
  try {
    ADisplayValue = FormatNumber(format, AEditValue, DisplayFormatSettings());
  } catch (const EVariantError&) {
    ADisplayValue = plain;
  } catch (const EConvertError&) {
    ADisplayValue = plain;
  }
}

// Resolves the edit format in falling priority and stops at the first hit: the assigned edit
// format, custom text of the data source, the source's edit format, then the display formats or
// the currency flag. At most one of the three results is set on return.
void TkcCustomTextEditProperties::GetEditFormatInfo(bool& AIsCurrency, bool& AHasCustomText, String& AFormat,
                                                    IkcEditHost* AEdit) {
  AIsCurrency = AHasCustomText = false;
  AFormat.clear();
  if (AssignedValues()->EditFormat()) {
    AFormat = fEditFormat;
    return;
  }
  IkcEditDefaultValuesProvider* provider = DefaultValuesProvider();
  // Custom text of the source does not count for an in-place edit; without an edit the case is
  // treated as not in place.
  if ((!AEdit || !AEdit->IsEditInplace()) && provider && provider->HasCustomDisplayText()) {
    AHasCustomText = true;
    return;
  }
  if (provider && !provider->GetDefaultEditFormat().empty()) {
    AFormat = provider->GetDefaultEditFormat();
    return;
  }
  // These display formats matter even when the last line clears them, because finding one keeps
  // the currency flag from being set. An assigned "0.00" with UseDisplayFormatWhenEditing off
  // gives no format and no currency, so the number is edited in general form.
  if (AssignedValues()->DisplayFormat())
    AFormat = fDisplayFormat;
  else if (provider && !provider->GetDefaultDisplayFormat().empty())
    AFormat = provider->GetDefaultDisplayFormat();
  else if (!GetDefaultDisplayFormat().empty())
    AFormat = GetDefaultDisplayFormat();
  else if (provider)
    AIsCurrency = !(GetProviderFormatSupport() & kcProviderFormatNoCurrency) && provider->IsCurrencyValue();
  if (!UseDisplayFormatWhenEditing) AFormat.clear();
}

// Two values are equal when their unfocused texts are. In a numeric kind with the display format
// "0.0", 1.21 and 1.24 both read 1.2 and compare equal.
bool TkcCustomTextEditProperties::CompareDisplayValues(const Variant& AEditValue1, const Variant& AEditValue2) {
  return AnsiCompareStr(WideToUtf8(GetDisplayText(AEditValue1, true, true)),
                        WideToUtf8(GetDisplayText(AEditValue2, true, true))) == 0;
}

// Positions and lengths count characters, not bytes. The outputs are valid only when the answer is
// true, as the caret may already be written when the last check refuses the text.
bool TkcCustomTextEditProperties::ChangeSelText(const String& AEditText, int ASelStart, int ASelLength,
                                                const String& AText, bool AInnerEditing, bool AEditFocused,
                                                String& ANewText, int& ANewSelStart) {
  const TkcTextEditingStyle style = GetEditingStyle();
  if (AInnerEditing && style == esNoEdit) return false;
  const int length = static_cast<int>(Utf8Length(AEditText));
  // These styles have no partial edit: the given selection is dropped and the whole text counts as
  // selected.
  if (style == esFixedList || style == esNoEdit) {
    ASelStart = 0;
    ASelLength = length;
  }
  // The start is clamped first because the room left for the length depends on it: with 5
  // characters, start 3 and length 9 become 3 and 2.
  ASelStart = std::clamp(ASelStart, 0, length);
  ASelLength = std::clamp(ASelLength, 0, length - ASelStart);
  const String head = Utf8Copy(AEditText, 0, static_cast<std::size_t>(ASelStart));
  const String tail = Utf8Copy(AEditText, static_cast<std::size_t>(ASelStart + ASelLength));
  const int maxLength = MaxLength();
  String text;
  if (AInnerEditing && (style == esEdit || style == esNoEdit) && maxLength > 0) {
    // The limit keeps whole clusters and stacked syllables, never half a flag or a syllable.
    String part = head + AText;
    // The text up to the caret is cut first, so new text wins over what follows it. With a limit
    // of 5, pasting "xyz" at position 2 of "abcd" keeps "abxyz", puts the caret at 5, and the
    // second cut drops "cd".
    part.resize(SyllableCut(part, static_cast<std::size_t>(maxLength)));
    const int kept = static_cast<int>(Utf8Length(part));
    // Refuses when the cut reaches into the text before the selection or leaves nothing of the new
    // text, as when typing at the end of a full edit. A deletion has empty AText and passes
    // although the caret does not advance.
    if (kept < ASelStart || (!AText.empty() && kept == ASelStart)) return false;
    ANewSelStart = kept;
    text = part + tail;
    text.resize(SyllableCut(text, static_cast<std::size_t>(maxLength)));
  } else {
    text = style == esFixedList ? AText : head + AText + tail;
    ANewSelStart = (style == esFixedList ? 0 : ASelStart) + static_cast<int>(Utf8Length(AText));
  }
  Variant value = text;
  if (!IsDisplayTextValid(value, AEditFocused)) return false;
  // Read back from the variant because the check may have changed the character case.
  ANewText = VarToStr(value);
  return true;
}

// ---- Lookup items and validity ---------------------------------------------------------------

bool TkcCustomTextEditProperties::IsLookupItem(const String& AText) {
  // Ignores case and scans from the start, so it works whether or not the list is sorted.
  const String key = AnsiUpperCase(AText);
  for (int i = 0; i < fLookupItems->Count(); ++i)
    if (AnsiUpperCase(fLookupItems->Strings(i)) == key) return true;
  return false;
}

bool TkcCustomTextEditProperties::IsDisplayTextValid(Variant& ADisplayValue, bool) {
  String text = VarToStr(ADisplayValue);
  // Empty text passes without a lookup, so a list editor can be cleared.
  if (!text.empty()) {
    const TkcTextEditingStyle style = GetEditingStyle();
    // A refusal leaves ADisplayValue untouched; the case is applied just to accepted text.
    if ((style == esEditList || style == esFixedList) && UseLookupData() && !IsLookupItem(text)) return false;
  }
  ApplyCharCase(text, fCharCase);
  ADisplayValue = text;
  return true;
}

// ---- Bounds ----------------------------------------------------------------------------------

// A bound the user set alone holds alone: an unassigned bound (0 unless the data source gives
// one) never turns into a second limit. With both or neither set, bounds hold when the range
// is not empty, as data sources give 0..0 for "none".
bool TkcCustomTextEditProperties::IsValueBoundDefined(int ABound) {
  const bool minAssigned = AssignedValues()->MinValue(), maxAssigned = AssignedValues()->MaxValue();
  // With a minimum of 5 alone, MaxValue() may be 0 and the range looks empty, yet the minimum
  // holds and there is no upper limit.
  if (minAssigned != maxAssigned) return ABound == 0 ? minAssigned : maxAssigned;
  return MaxValue() > MinValue();
}

bool TkcCustomTextEditProperties::IsValueBoundsDefined() {
  // True exactly when at least one of the two bounds is defined; it spares the value conversion
  // when neither is.
  return AssignedValues()->MinValue() != AssignedValues()->MaxValue() || MaxValue() > MinValue();
}

void TkcCustomTextEditProperties::CheckValueBounds(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                   IkcEditHost* AEdit) {
  // The edit is needed to turn the shown text back into a value, so without one no bounds are
  // checked.
  if (!AEdit) return;
  Variant value;
  AEdit->DisplayValueToEditValue(ADisplayValue, value, AEdit->IsEditFocused());
  double number = 0;
  if (value.IsNumeric())
    number = value.AsDouble();
  else if (IsDateValue(value))
    number = VarToDateTime(value);
  else
    return;
  // Both bounds are inclusive. AError is only ever raised here, so an error the caller passed in
  // survives.
  if ((IsValueBoundDefined(0) && number < MinValue()) || (IsValueBoundDefined(1) && number > MaxValue())) {
    AError = true;
    AErrorText = GetValidateErrorText(1);
  }
}

void TkcCustomTextEditProperties::ValidateDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                       IkcEditHost* AEdit) {
  // The bounds test comes before the base, which receives the error and text it may have set.
  if (IsEditValueNumeric() && IsValueBoundsDefined()) CheckValueBounds(ADisplayValue, AErrorText, AError, AEdit);
  TkcCustomEditProperties::ValidateDisplayValue(ADisplayValue, AErrorText, AError, AEdit);
}

// ---- Property accessors ----------------------------------------------------------------------

String TkcCustomTextEditProperties::DisplayFormat() {
  // An assigned format counts even when it is empty; it then shows the plain value in place of a
  // default format.
  if (AssignedValues()->DisplayFormat()) return fDisplayFormat;
  if (DefaultValuesProvider() && !DefaultValuesProvider()->GetDefaultDisplayFormat().empty())
    return DefaultValuesProvider()->GetDefaultDisplayFormat();
  return GetDefaultDisplayFormat();
}

void TkcCustomTextEditProperties::SetDisplayFormat(const String& Value) {
  if (AssignedValues()->DisplayFormat() && fDisplayFormat == Value) return;
  BeginUpdate();
  AssignedValues()->SetDisplayFormat(true);
  fDisplayFormat = Value;
  Changed();
  EndUpdate(true);
}

String TkcCustomTextEditProperties::EditFormat() {
  // The currency flag and the custom text flag are dropped, so both cases come out as an empty
  // format here.
  bool isCurrency = false, hasCustomText = false;
  String format;
  GetEditFormatInfo(isCurrency, hasCustomText, format, nullptr);
  return format;
}

void TkcCustomTextEditProperties::SetEditFormat(const String& Value) {
  if (AssignedValues()->EditFormat() && fEditFormat == Value) return;
  BeginUpdate();
  AssignedValues()->SetEditFormat(true);
  fEditFormat = Value;
  Changed();
  EndUpdate(true);
}

void TkcCustomTextEditProperties::SetFixedListSelection(bool Value) {
  if (fFixedListSelection == Value) return;
  fFixedListSelection = Value;
  // Other styles do not use this setting, so they are not notified.
  if (GetEditingStyle() == esFixedList) Changed();
}

int TkcCustomTextEditProperties::GetDefaultMaxLength() {
  return DefaultValuesProvider() ? DefaultValuesProvider()->GetDefaultMaxLength() : 0;
}

int TkcCustomTextEditProperties::MaxLength() {
  return AssignedValues()->MaxLength() ? fMaxLength : GetDefaultMaxLength();
}

void TkcCustomTextEditProperties::SetMaxLength(int Value) {
  // Negative lengths become 0, which ChangeSelText takes as no limit.
  if (Value < 0) Value = 0;
  if (AssignedValues()->MaxLength() && fMaxLength == Value) return;
  BeginUpdate();
  // The length is stored before the flag changes because setting the flag calls MaxLengthChanged
  // itself. Either branch thus notifies once, with the new length readable.
  fMaxLength = Value;
  if (AssignedValues()->MaxLength())
    MaxLengthChanged();
  else
    AssignedValues()->SetMaxLength(true);
  EndUpdate(true);
}

double TkcCustomTextEditProperties::MaxValue() {
  if (AssignedValues()->MaxValue()) return fMaxValue;
  return DefaultValuesProvider() ? DefaultValuesProvider()->GetDefaultMaxValue() : 0;
}

void TkcCustomTextEditProperties::SetMaxValue(double Value) {
  // The flag is tested along with the value: setting 0 on an unassigned maximum must still mark it
  // as assigned, or the data source's default would go on applying.
  if (AssignedValues()->MaxValue() && fMaxValue == Value) return;
  BeginUpdate();
  AssignedValues()->SetMaxValue(true);
  fMaxValue = Value;
  Changed();
  EndUpdate(true);
}

double TkcCustomTextEditProperties::MinValue() {
  if (AssignedValues()->MinValue()) return fMinValue;
  return DefaultValuesProvider() ? DefaultValuesProvider()->GetDefaultMinValue() : 0;
}

void TkcCustomTextEditProperties::SetMinValue(double Value) {
  // As with the maximum, an equal value returns early only if it was already assigned.
  if (AssignedValues()->MinValue() && fMinValue == Value) return;
  BeginUpdate();
  AssignedValues()->SetMinValue(true);
  fMinValue = Value;
  Changed();
  EndUpdate(true);
}

TkcTextEditViewStyle TkcCustomTextEditProperties::ViewStyle() {
  // The button styles come first and hide the cursor setting; fHideCursor shows through just for
  // the other button kinds.
  switch (ButtonsViewKind()) {
    case bvkButtonsOnly: return vsButtonsOnly;
    case bvkButtonsAutoWidth: return vsButtonsAutoWidth;
    default: return fHideCursor ? vsHideCursor : vsNormal;
  }
}

void TkcCustomTextEditProperties::SetViewStyle(TkcTextEditViewStyle Value) {
  if (ViewStyle() == Value) return;
  BeginUpdate();
  SetButtonsViewKind(Value == vsButtonsOnly        ? bvkButtonsOnly
                     : Value == vsButtonsAutoWidth ? bvkButtonsAutoWidth
                                                   : bvkNormal);
  // The button styles set this too, so the base GetEditingStyle answers esNoEdit for them, and
  // ViewStyle() reports vsHideCursor if the button kind later goes back to normal by itself.
  fHideCursor = Value != vsNormal;
  Changed();
  EndUpdate(true);
}

TClass TkcCustomTextEditProperties::GetContainerClass() { return TkcTextEdit::StaticClass(); }
