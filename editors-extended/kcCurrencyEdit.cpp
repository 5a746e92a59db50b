#include "editors-extended/kcCurrencyEdit.h"

#include <algorithm>
#include <cmath>

#include "editors/kcEditChars.h"
#include "editors/kcFormats.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"

namespace {

// The separators an amount is written with, unfocused and focused alike: those of the currency's
// locale where they are not the numbers' (LC_MONETARY of another locale than LC_NUMERIC).
TFormatSettings Amounts() { return AmountFormatSettings(FormatSettings); }

// The digits after the decimal separator, up to an exponent.
int DecimalDigits(const String& AText) {
  const String decimal = Amounts().DecimalSeparator;
  const std::size_t point = AText.find(decimal);
  int digits = 0;
  if (point == String::npos) return 0;
  for (std::size_t i = point + decimal.size();
       i < AText.size() && AText[i] != 'E' && AText[i] != 'e'; ++i)
    digits += AText[i] >= '0' && AText[i] <= '9';
  return digits;
}

// The digit an Arabic-Indic or extended Arabic-Indic digit stands for (the locale data writes
// amounts of Arabic locales in them); any other character as it is.
char32_t LatinDigit(char32_t AKey) {
  if (AKey >= 0x0660 && AKey <= 0x0669) return U'0' + (AKey - 0x0660);
  if (AKey >= 0x06F0 && AKey <= 0x06F9) return U'0' + (AKey - 0x06F0);
  return AKey;
}

String WithLatinDigits(const String& AText) {
  String out;
  for (std::size_t at = 0; at < AText.size();) {
    const std::size_t from = at;
    const char32_t c = Utf8Decode(AText, at);
    if (LatinDigit(c) != c)
      out += static_cast<char>(LatinDigit(c));
    else
      out.append(AText, from, at - from);
  }
  return out;
}

// An amount written with the amounts' own separators or grouping, where they are not the
// numbers' (the currency locale is another than the numbers' one), as typing writes it: with no
// groups (their places were checked; typing groups again where the editor groups). The currency
// string keeps its characters; any other text is left as it is.
String TypedAmountText(const String& AText) {
  const TFormatSettings amounts = Amounts();
  double amount = 0;
  if ((FormatSettings.CurrencyDecimalSeparator.empty() && FormatSettings.CurrencyThousandSeparator.empty() &&
       FormatSettings.CurrencyGroupSize == 0) ||
      !TryAmountTextToFloat(AText, amount, amounts))
    return AText;
  const String& currency = FormatSettings.CurrencyString;
  String typed;
  for (std::size_t at = 0; at < AText.size();) {
    if (!currency.empty() && AText.compare(at, currency.size(), currency) == 0) {
      typed += currency;
      at += currency.size();
    } else if (AText.compare(at, amounts.DecimalSeparator.size(), amounts.DecimalSeparator) == 0) {
      typed += amounts.DecimalSeparator;
      at += amounts.DecimalSeparator.size();
    } else if (AText.compare(at, amounts.ThousandSeparator.size(), amounts.ThousandSeparator) == 0) {
      at += amounts.ThousandSeparator.size();
    } else {
      typed += AText[at++];
    }
  }
  return typed;
}

// An amount the currency type holds: at most 922,337,203,685,477.5807 either way.
bool IsCurrencyAmount(const String& AText) {
  const TFormatSettings amounts = Amounts();
  String text = AText;
  RemoveThousandSeparators(text, amounts);
  Currency amount;
  return TryStrToCurr(Trim(text), amount, amounts);
}

}  // namespace

void TkcCurrencyEditPropertiesValues::Assign(TPersistent* Source) {
  BeginUpdate();
  TkcTextEditPropertiesValues::Assign(Source);
  if (auto* source = dynamic_cast<TkcCurrencyEditPropertiesValues*>(Source)) SetDecimalPlaces(source->fDecimalPlaces);
  EndUpdate();
}

void TkcCurrencyEditPropertiesValues::RestoreDefaults() {
  BeginUpdate();
  TkcTextEditPropertiesValues::RestoreDefaults();
  SetDecimalPlaces(false);
  EndUpdate();
}

TkcCustomCurrencyEditProperties::TkcCustomCurrencyEditProperties(TPersistent* AOwner)
    : TkcCustomTextEditProperties(AOwner) {
  ValidateOnEnter = true;
}

void TkcCustomCurrencyEditProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcCustomCurrencyEditProperties*>(Source);
  if (!source) return TkcCustomTextEditProperties::Assign(Source);
  BeginUpdate();
  try {
    TkcCustomTextEditProperties::Assign(Source);
    // Only an assigned count travels; otherwise both follow the locale.
    AssignedValues()->SetDecimalPlaces(false);
    if (source->AssignedValues()->DecimalPlaces()) SetDecimalPlaces(source->fDecimalPlaces);
    SetNullable(source->Nullable());
    SetNullString(source->NullString());
    SetUseThousandSeparator(source->UseThousandSeparator());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TkcCustomEditPropertiesValuesClass TkcCustomCurrencyEditProperties::GetAssignedValuesClass() {
  return TkcCustomEditPropertiesValuesClass::Of<TkcCurrencyEditPropertiesValues>();
}

int TkcCustomCurrencyEditProperties::DecimalPlaces() {
  return AssignedValues()->DecimalPlaces() ? fDecimalPlaces : FormatSettings.CurrencyDecimals;
}

void TkcCustomCurrencyEditProperties::SetDecimalPlaces(int Value) {
  if (AssignedValues()->DecimalPlaces() && fDecimalPlaces == Value) return;
  BeginUpdate();
  AssignedValues()->SetDecimalPlaces(true);
  fDecimalPlaces = Value;
  Changed();
  EndUpdate(true);
}

// An amount past what the currency type holds is refused: stored, it would be a number that no
// currency value can take ("922337203685478" read back from the rounded display of the largest).
void TkcCustomCurrencyEditProperties::ValidateDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                           IkcEditHost* AEdit) {
  AError = false;
  const String text = VarToStr(ADisplayValue);
  double value = 0;
  if (!text.empty() && text != fNullString && TryTextToNumber(text, value) && !IsCurrencyAmount(text)) {
    AError = true;
    AErrorText = GetValidateErrorText(1);
    return;
  }
  TkcCustomTextEditProperties::ValidateDisplayValue(ADisplayValue, AErrorText, AError, AEdit);
}

TClass TkcCustomCurrencyEditProperties::GetContainerClass() { return TkcCurrencyEdit::StaticClass(); }

void TkcCustomCurrencyEditProperties::EditValueToDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                              bool AEditFocused) {
  if (AEditValue.IsNull() || AEditValue.IsEmpty()) {
    if (AEditFocused)
      ADisplayValue = String();
    else if (fNullable)
      ADisplayValue = fNullString;
    else
      TkcCustomTextEditProperties::EditValueToDisplayValue(Variant(0.0), ADisplayValue, false);
    return;
  }
  try {
    TkcCustomTextEditProperties::EditValueToDisplayValue(AEditValue, ADisplayValue, AEditFocused);
  } catch (const EConvertError&) {
    ADisplayValue = AEditFocused ? String() : VarToStr(AEditValue);
  } catch (const EVariantError&) {
    ADisplayValue = AEditFocused ? String() : VarToStr(AEditValue);
  }
}

bool TkcCustomCurrencyEditProperties::IsProviderFormatUsed(bool AEditFocused) {
  if (AEditFocused) return false;
  IkcEditDefaultValuesProvider* provider = DefaultValuesProvider();
  return provider && provider->HasCustomDisplayText();
}

String TkcCustomCurrencyEditProperties::GetDefaultDisplayFormat() {
  return GetFormatController()->CurrencyDisplayFormat();
}

bool TkcCustomCurrencyEditProperties::TryTextToNumber(const String& AText, double& AValue) {
  const TFormatSettings amounts = Amounts();
  String text = AText;
  RemoveThousandSeparators(text, amounts);
  double value = 0;
  if (TryStrToFloat(text, value, amounts) &&
      (value == 0 || (std::fabs(value) >= 5.0e-324 && std::fabs(value) <= 1.7e308))) {
    AValue = value;
    return true;
  }
  AValue = 0;
  return false;
}

bool TkcCustomCurrencyEditProperties::CheckNumberText(const String& AText, int ADecimals) {
  if (DecimalDigits(AText) > ADecimals) return false;
  double value;
  return TryTextToNumber(AText, value);
}

int TkcCustomCurrencyEditProperties::TypedDecimalPlaces(const Variant& AEditValue) {
  Variant shown;
  try {
    EditValueToDisplayValue(AEditValue, shown, true);
  } catch (const Exception&) {
    return DecimalPlaces();
  }
  return std::max(DecimalPlaces(), DecimalDigits(VarToStr(shown)));
}

bool TkcCustomCurrencyEditProperties::IsDisplayTextValid(Variant& ADisplayValue, bool AEditFocused) {
  if (!AEditFocused) return true;
  bool isCurrency = false, hasCustomText = false;
  String format;
  GetEditFormatInfo(isCurrency, hasCustomText, format, nullptr);
  if (!format.empty() || hasCustomText) return true;
  const String text = VarToStr(ADisplayValue);
  // Clearing the editor (or typing the text of Null) is how the user empties the value.
  if (Trim(text).empty() || (fNullable && text == fNullString)) return true;
  double value;
  return TryTextToNumber(text, value);
}

Variant TkcCustomCurrencyEditProperties::DisplayTextToValue(const String& AText) {
  double value = 0;
  if (AText.empty() || AText == fNullString || !TryTextToNumber(AText, value)) return fNullable ? Null() : Variant(0.0);
  // An amount of the currency range with at most four decimals is kept exactly: a double
  // holds 15 digits, and 12,345,678,901,234.56 would come back as ...234.60.
  const TFormatSettings amounts = Amounts();
  String text = AText;
  RemoveThousandSeparators(text, amounts);
  const std::size_t point = text.find(amounts.DecimalSeparator);
  Currency amount;
  if (text.find_first_of("eE") == String::npos &&
      (point == String::npos || text.size() - point - amounts.DecimalSeparator.size() <= 4) &&
      TryStrToCurr(text, amount, amounts))
    return Variant(amount);
  return Variant(value);
}

// The keys follow the separators the text shows, focused and unfocused alike: the amounts' own
// (those of the currency's locale). Arabic-Indic digits type the digits they stand for.
char32_t TkcCustomCurrencyEditProperties::TypedKey(char32_t AKey) {
  return kcAmountKey(LatinDigit(AKey), fUseThousandSeparator, Amounts());
}

bool TkcCustomCurrencyEditProperties::IsValidChar(char32_t AKey, const String& AText, int ASelStart, int ASelLength,
                                                  bool AEditFocused, int ADecimals) {
  const TFormatSettings amounts = Amounts();
  const bool numeric = (AKey >= U'0' && AKey <= U'9') || AKey == U'+' || AKey == U'-' || AKey == U'e' || AKey == U'E' ||
                       AKey == Utf8FirstChar(amounts.DecimalSeparator);
  const bool thousand = fUseThousandSeparator && AKey == Utf8FirstChar(amounts.ThousandSeparator);
  if (!numeric && !thousand) return false;
  bool isCurrency = false, hasCustomText = false;
  String format;
  GetEditFormatInfo(isCurrency, hasCustomText, format, nullptr);
  if ((!format.empty() || hasCustomText) && AEditFocused && !CheckNumberText(AText, ADecimals)) return true;
  const String result = Utf8Copy(AText, 0, static_cast<std::size_t>(ASelStart)) + Utf8Encode(AKey) +
                        Utf8Copy(AText, static_cast<std::size_t>(ASelStart + ASelLength));
  return result == "-" || CheckNumberText(result, ADecimals);
}

// ---- Edit control ---------------------------------------------------------------------------

void TkcCustomCurrencyEdit::DisplayValueToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  AEditValue = ActiveProperties()->DisplayTextToValue(VarToStr(ADisplayValue));
}

double TkcCustomCurrencyEdit::Value() {
  const Variant v = EditValue();
  if (v.IsNull() || v.IsEmpty()) return 0;
  if (v.IsStr()) return StrToCurrDef(VarToStr(v), Currency()).ToDouble();
  return v.AsDouble();
}

double TkcCustomCurrencyEdit::BoundedValue(double AValue) {
  TkcCustomCurrencyEditProperties* p = ActiveProperties();
  if (p->IsValueBoundDefined(0) && AValue < p->MinValue()) return p->MinValue();
  if (p->IsValueBoundDefined(1) && AValue > p->MaxValue()) return p->MaxValue();
  return AValue;
}

void TkcCustomCurrencyEdit::SetValue(double AValue) { SetEditValue(Variant(BoundedValue(AValue))); }

void TkcCustomCurrencyEdit::CheckEditorValueBounds() {
  // An empty amount is no amount below the minimum: it is not turned into one.
  const Variant v = EditValue();
  if (v.IsNull() || v.IsEmpty()) return;
  const double value = Value();
  if (BoundedValue(value) != value) SetValue(value);
}

void TkcCustomCurrencyEdit::DoEditKeyPress(char32_t& Key) {
  TkcCustomCurrencyEditProperties* p = ActiveProperties();
  Key = p->TypedKey(Key);
  if (Key == 0) return;
  if (Key >= 32 &&
      !p->IsValidChar(Key, Text(), SelStart(), SelLength(), GetEditFocused(), p->TypedDecimalPlaces(EditValue()))) {
    Key = 0;
    if (p->BeepOnError) MessageBeep(0);
    return;
  }
  TkcCustomTextEdit::DoEditKeyPress(Key);
}

// A pasted text is read as the same text typed: its own display text ("1.234,57 €", "($1.00)")
// gives the amount, the characters no amount has being passed over. Those are passed over only
// in an amount as the locale writes it: any other paste ("13:45:00", "31.12.2024") is of another
// kind. A paste
// of another kind, or one whose digits are not all taken (more decimals than typing takes), is
// refused whole with the editor's message rather than cut.
void TkcCustomCurrencyEdit::PasteFromClipboard() {
  if (!CanModify() || IsReadOnly()) return;
  TkcCustomCurrencyEditProperties* p = ActiveProperties();
  const int decimals = p->TypedDecimalPlaces(EditValue());
  String text = Text();
  int start = SelStart(), length = SelLength();
  const String pasted = TypedAmountText(WithLatinDigits(Clipboard()->AsText()));
  bool typed = false, passedOver = false, refused = false;
  for (std::size_t at = 0; at < pasted.size() && !refused;) {
    const char32_t character = Utf8Decode(pasted, at);
    const char32_t key = p->TypedKey(character);
    // A separator dropped ("." where it groups thousands) is passed over as well.
    const bool passed = key < 32 || !p->IsValidChar(key, text, start, length, GetEditFocused(), decimals);
    if (passed) {
      refused = key >= U'0' && key <= U'9';
      passedOver = passedOver || (character >= 32 && !kcIsBlank(character));
      continue;
    }
    text = Utf8Copy(text, 0, static_cast<std::size_t>(start)) + Utf8Encode(key) +
           Utf8Copy(text, static_cast<std::size_t>(start + length));
    ++start;
    length = 0;
    typed = true;
  }
  // Thousand separators are whole groups in an amount: "31.12.2024" is no amount where "." groups.
  const TFormatSettings amounts = Amounts();
  const bool grouped = pasted.find(amounts.ThousandSeparator) != String::npos;
  double amount = 0;
  if (refused || ((passedOver || grouped) && !TryAmountTextToFloat(pasted, amount, amounts))) {
    if (DoEditing()) HandleValidationError(p->GetValidateErrorText(0));
    return;
  }
  if (!typed || !DoEditing()) return;
  fUserChange = true;
  try {
    InnerTextEdit()->SetText(text);
  } catch (...) {
    fUserChange = false;
    throw;
  }
  fUserChange = false;
  SetSelStart(start);
  SetSelLength(0);
}

void TkcCustomCurrencyEdit::PropertiesChanged(TObject* Sender) {
  if (!GetEditFocused() && InnerEdit()) SynchronizeDisplayValue();
  TkcCustomTextEdit::PropertiesChanged(Sender);
}
