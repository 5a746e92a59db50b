// Fields: the base with its properties and texts, and the field classes with their conversions.
#include "platform/db/DB.h"

#include "platform/core/Math.h"
#include "platform/core/Utf8.h"

#include <cmath>

// The enum value is used directly as an index into names, so the table must follow the order of
// TFieldType one to one. A type added after ftOraInterval needs a new text here and a new upper
// limit in the test below. The binary and blob fields build their placeholder texts from these
// names.
const char* FieldTypeName(TFieldType t) {
  static const char* const names[] = {
      "Unknown",     "String",    "Smallint",  "Integer",       "Word",     "Boolean",      "Float",
      "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",        "VarBytes",
      "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle",   "DBaseOle",
      "TypedBinary", "Cursor",    "FixedChar", "WideString",    "Largeint", "ADT",          "Array",
      "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",    "IDispatch",
      "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};
  int i = static_cast<int>(t);
  // Both ends are tested before the array is read, so a number outside the enum, such as -1, gives
  // "Unknown" instead of a read beyond the table.
  return i >= 0 && i <= ftOraInterval ? names[i] : "Unknown";
}

// Several types share one class, so the class alone does not tell them apart: ftBlob,
// ftTypedBinary and ftOraBlob give TBlobField, whose constructor sets ftBlob. A type without a
// case, such as ftUnknown, ends in the default and gives null, which a caller has to test before
// it creates a field.
TFieldClass DefaultFieldClass(TFieldType t) {
  switch (t) {
    case ftString:
    case ftFixedChar: return TFieldClass::Of<TStringField>();
    case ftWideString:
    case ftFixedWideChar: return TFieldClass::Of<TWideStringField>();
    case ftSmallint: return TFieldClass::Of<TSmallintField>();
    case ftInteger: return TFieldClass::Of<TIntegerField>();
    case ftWord: return TFieldClass::Of<TWordField>();
    case ftAutoInc: return TFieldClass::Of<TAutoIncField>();
    case ftLargeint: return TFieldClass::Of<TLargeintField>();
    case ftBoolean: return TFieldClass::Of<TBooleanField>();
    case ftFloat: return TFieldClass::Of<TFloatField>();
    case ftCurrency: return TFieldClass::Of<TCurrencyField>();
    case ftBCD: return TFieldClass::Of<TBCDField>();
    case ftFMTBcd: return TFieldClass::Of<TFMTBCDField>();
    case ftDate: return TFieldClass::Of<TDateField>();
    case ftTime: return TFieldClass::Of<TTimeField>();
    case ftDateTime: return TFieldClass::Of<TDateTimeField>();
    case ftTimeStamp: return TFieldClass::Of<TSQLTimeStampField>();
    case ftBytes: return TFieldClass::Of<TBytesField>();
    case ftVarBytes: return TFieldClass::Of<TVarBytesField>();
    case ftBlob:
    case ftTypedBinary:
    case ftOraBlob: return TFieldClass::Of<TBlobField>();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return TFieldClass::Of<TMemoField>();
    case ftWideMemo: return TFieldClass::Of<TWideMemoField>();
    case ftGraphic: return TFieldClass::Of<TGraphicField>();
    case ftVariant: return TFieldClass::Of<TVariantField>();
    default: return nullptr;
  }
}

// ---- TField -------------------------------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// The dataset's list holds plain pointers, so a dying field has to take itself out or the list
// would keep a dangling one. The event follows the removal, so that a listener that walks the list
// no longer meets this field.
TField::~TField() {
  if (fDataSet) {
    fDataSet->fFields.Remove(this);
    fDataSet->DataEvent(deFieldListChange, 0);
  }
}

// Attaches the field to a dataset, moves it to another, or detaches it when Value is null. Both
// the new and the old dataset must be closed, because their field lists change here; the two
// checks stand before the list operations they guard.
void TField::SetDataSet(TDataSet* Value) {
  if (fDataSet == Value) return;
  if (Value) Value->CheckInactive();
  if (fDataSet) {
    fDataSet->CheckInactive();
    fDataSet->fFields.Remove(this);
  }
  // A field that has no name yet skips this test, so several unnamed fields can join the same
  // dataset.
  if (Value && !fFieldName.empty() && Value->FindField(fFieldName))
    DatabaseErrorFmt("Duplicate field name '%s'", {fFieldName}, Value);
  fDataSet = Value;
  if (fDataSet) fDataSet->fFields.Add(this);
}

// A rename needs a closed dataset, or none. A label that was never set follows the new name,
// because DisplayLabel falls back to fFieldName while fDisplayLabel is empty.
void TField::SetFieldName(const String& Value) {
  if (fDataSet) fDataSet->CheckInactive();
  fFieldName = Value;
}

int TField::Index() const { return fDataSet ? fDataSet->fFields.IndexOf(this) : -1; }

// Tells the dataset that something visible has changed. Without an open dataset it does nothing,
// which is why the constructors can call setters such as SetAlignment before the field belongs
// anywhere.
void TField::Changed() {
  if (fDataSet && fDataSet->Active()) fDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetDisplayLabel(const String& Value) {
  // A label equal to the field name is kept as empty, meaning "use the name". With the name "Qty",
  // setting the label "Qty" stores "", and after a rename to "Amount" the label reads "Amount"; a
  // label "Quantity" would stay.
  fDisplayLabel = Value == fFieldName ? String() : Value;
  Changed();
}
void TField::SetVisible(bool Value) {
  // An unchanged value returns before Changed, so that setting it again costs no layout event.
  if (fVisible == Value) return;
  fVisible = Value;
  Changed();
}
void TField::SetAlignment(TAlignment Value) {
  if (fAlignment == Value) return;
  fAlignment = Value;
  Changed();
}
void TField::SetDisplayWidth(int Value) {
  // A negative width brings back the default of the field class, since DisplayWidth uses the
  // stored number only from 0 upwards.
  fDisplayWidth = Value;
  Changed();
}
void TField::SetSize(int Value) {
  // The size may change only while the dataset is closed. The constructors of the field classes
  // call this with no dataset attached, so the check does not concern them.
  if (fDataSet) fDataSet->CheckInactive();
  fSize = Value;
}

// The two datasets need not have the same owner, so the field asks to be told when the lookup
// dataset is freed. The request to the previous dataset is withdrawn first, or its end would still
// be reported here.
void TField::SetLookupDataSet(TDataSet* Value) {
  if (fLookupDataSet) fLookupDataSet->RemoveFreeNotification(this);
  fLookupDataSet = Value;
  if (Value) Value->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Drops the pointer when the lookup dataset is destroyed before the field, so LookupDataSet then
  // returns null rather than a dead object.
  if (Operation == opRemove && AComponent == fLookupDataSet) fLookupDataSet = nullptr;
}

// Only fkData fields qualify, so lookup and aggregate fields are refused here whatever fReadOnly
// says. The null test on fDataSet must come before the call through it.
bool TField::CanModify() const { return !fReadOnly && fFieldKind == fkData && fDataSet && fDataSet->CanModify(); }

bool TField::IsValidChar(char32_t) const { return true; }

void TField::FocusControl() {
  if (!fDataSet || !fDataSet->Active()) return;
  TField* f = this;
  // What is passed is the address of a local pointer, cast to an integer. It is valid only until
  // DataEvent returns, so a receiver has to read the field from it at once and must not keep it.
  fDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&f));
}

// Declared noreturn, which is why the default accessors below can have a result type and yet no
// return statement. It must always leave by an exception.
void TField::AccessError(const char* TypeName) const {
  DatabaseErrorFmt("Cannot access field '%s' as type %s", {DisplayName(), TypeName});
}

void TField::RangeError(double Value, double Min, double Max) const {
  DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                   {FloatToStr(Value), DisplayName(), FloatToStr(Min), FloatToStr(Max)});
}

// The way by which the field classes read their stored value from the dataset. A field without a
// dataset reads as Null, and an empty variant is turned into Null, so callers need just the one
// test v.IsNull().
Variant TField::RawValue() const {
  if (!fDataSet) return Null();
  Variant v = fDataSet->GetFieldValue(this);
  if (v.IsEmpty()) return Null();
  return v;  // moved, not copied (a text would be)
}

// The counterpart of RawValue: empty becomes Null on the way in as well. Range and format checks
// are the task of the typed setters, which call this last; a direct call stores the value as
// given.
void TField::SetRawValue(const Variant& V) {
  if (!fDataSet) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  fDataSet->SetFieldValue(this, V.IsEmpty() ? Null() : V);
}

// Fetches the value itself to test it. Code that needs both the test and the value therefore calls
// RawValue once and asks the variant, as the typed accessors below do.
bool TField::IsNull() const { return VarIsNull(RawValue()); }
Variant TField::Value() const { return RawValue(); }
void TField::SetValue(const Variant& V) { SetRawValue(V); }

// The defaults refuse the conversion, and a field class overrides the accessors that make sense
// for it. An accessor left alone reports the type it was asked for, so a missing override shows up
// as an error at run time, not when compiling.
String TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const String&) { AccessError("String"); }
// The wide accessors go through the virtual UTF-8 ones, so a class that overrides AsString and
// SetAsString gets both forms.
WideString TField::AsWideString() const { return Utf8ToWide(AsString()); }
void TField::SetAsWideString(const WideString& V) { SetAsString(WideToUtf8(V)); }
int TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int) { AccessError("Integer"); }
std::int64_t TField::AsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeInt(std::int64_t) { AccessError("LargeInt"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
// The currency defaults go through the virtual float accessors. On a class without a float
// conversion, such as TBooleanField, AsCurrency therefore fails with a message that names the type
// Float.
Currency TField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
void TField::SetAsCurrency(Currency V) { SetAsFloat(V.ToDouble()); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
TBcd TField::AsBCD() const { AccessError("BCD"); }
void TField::SetAsBCD(const TBcd&) { AccessError("BCD"); }
TSQLTimeStamp TField::AsSQLTimeStamp() const { AccessError("SQLTimeStamp"); }
void TField::SetAsSQLTimeStamp(const TSQLTimeStamp&) { AccessError("SQLTimeStamp"); }

// Relies on AsString, so a class whose AsString is written in terms of GetText must override
// GetText too, or the two would call each other without end. The date and timestamp fields do so.
String TField::GetText(bool) const { return IsNull() ? String() : AsString(); }

// An assigned OnGetText replaces the field's own text entirely: it starts from an empty string,
// and what it leaves there is the result, even if that is empty. The handler is also called for a
// null value.
String TField::GetTextOf(bool Display) const {
  if (OnGetText) {
    String s;
    OnGetText(const_cast<TField*>(this), s, Display);
    return s;
  }
  return GetText(Display);
}

void TField::SetText(const String& V) {
  // With a handler assigned nothing is stored here, so OnSetText has to set the value itself.
  // Without one the text takes the same path as SetAsString, with its parsing and checks.
  if (OnSetText)
    OnSetText(this, V);
  else
    SetAsString(V);
}

// ---- Strings ----------------------------------------------------------------------------------

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  SetSize(20);
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

// Hands out a wide variant whatever form the storage has, while a null passes through unchanged
// instead of becoming an empty text.
Variant TWideStringField::Value() const {
  Variant v = RawValue();
  return v.IsNull() ? v : Variant(v.AsWideString());
}

void TStringField::SetValue(const Variant& V) {
  // A clear variant is stored as Null, which keeps it distinct from an empty text. Other values
  // become text and go through SetAsString, so the size limit applies to them too.
  if (VarIsClear(V))
    SetRawValue(Null());
  else
    SetAsString(VarToStr(V));
}

String TStringField::AsString() const { return VarToStr(RawValue()); }

// Longer texts are cut to Size characters, never inside a character.
void TStringField::SetAsString(const String& V) {
  String s = V;
  // The limit counts characters, not bytes: at the default size of 20, a text of 20 two-byte
  // letters is 40 bytes long and stays whole, while one of 25 letters keeps its first 20. A size
  // of 0 or less means no limit.
  if (Size() > 0 && Utf8Length(s) > static_cast<size_t>(Size())) s = Utf8Copy(s, 0, static_cast<size_t>(Size()));
  SetRawValue(s);
}

int TStringField::AsInteger() const { return StrToInt(AsString()); }
std::int64_t TStringField::AsLargeInt() const { return StrToInt64(AsString()); }
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString()); }

// Only the first byte decides, so "True", "yes" and "T" are true and "No" is false. An empty text,
// and with it a null value, is false; other beginnings, including digits and a leading space,
// raise EConvertError.
bool TStringField::AsBoolean() const {
  String s = AsString();
  if (s.empty()) return false;
  switch (s[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y': return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n': return false;
  }
  throw EConvertError(Format("'%s' is not a valid boolean value", {s}));
}

// ---- Numbers ----------------------------------------------------------------------------------

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) { SetAlignment(taRightJustify); }

void TNumericField::SetDisplayFormat(const String& V) {
  fDisplayFormat = V;
  Changed();
}
void TNumericField::SetEditFormat(const String& V) {
  fEditFormat = V;
  Changed();
}

// Judges one character without its position, so "1-2" passes key by key and is refused only when
// the text is converted. The decimal separator is read at the time of the call and follows a
// change of the global settings.
bool TNumericField::IsValidChar(char32_t C) const {
  const TFormatSettings& fs = ::FormatSettings;
  return (C >= '0' && C <= '9') || C == '+' || C == '-' || C == 'e' || C == 'E' ||
         C == Utf8FirstChar(fs.DecimalSeparator);
}

TIntegralField::TIntegralField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftInteger); }
TIntegerField::TIntegerField(TComponent* AOwner) : TIntegralField(AOwner) {}
// The base constructors run first and set ftInteger with 32-bit limits; the body then narrows
// them. The same order makes the last SetDataType win in the other derived fields.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
  fLow = INT16_MIN;
  fHigh = INT16_MAX;
}
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftWord);
  fLow = 0;
  fHigh = UINT16_MAX;
}
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }
TLargeintField::TLargeintField(TComponent* AOwner) : TIntegralField(AOwner) {
  SetDataType(ftLargeint);
  fLow = INT64_MIN;
  fHigh = INT64_MAX;
}

int TLargeintField::AsInteger() const {
  std::int64_t v = AsLargeInt();
  // The base class simply casts to int, which would silently cut a 64-bit value. This override
  // raises instead: 3000000000 lies above INT32_MAX, 2147483647, and gives a range error.
  if (v < INT32_MIN || v > INT32_MAX) RangeError(static_cast<double>(v), INT32_MIN, INT32_MAX);
  return static_cast<int>(v);
}

// Sorts the input by kind, but the non-null branches all end in SetAsLargeInt, where the bounds
// are checked. Numbers that can have a fraction go through SetAsFloat so that TryRound, not the
// variant's own conversion, makes them whole.
void TIntegralField::SetValue(const Variant& V) {
  if (VarIsClear(V))
    SetRawValue(Null());
  else if (V.IsStr())
    SetAsString(VarToStr(V));
  else if (V.IsFloat() || V.VarType() == varCurrency || V.VarType() == varFMTBcd)
    SetAsFloat(V.AsDouble());
  else
    SetAsLargeInt(V.AsInt64());
}

std::int64_t TIntegralField::AsLargeInt() const {
  Variant v = RawValue();
  return v.IsNull() ? 0 : v.AsInt64();
}

int TIntegralField::AsInteger() const { return static_cast<int>(AsLargeInt()); }

String TIntegralField::AsString() const {
  Variant v = RawValue();
  return v.IsNull() ? String() : IntToStr(v.AsInt64());
}

void TIntegralField::SetAsString(const String& V) {
  // Blank input means "no value", so clearing an edit box stores Null and not 0. Text that is not
  // blank but no integer raises an error naming the field, and the old value stays.
  if (Trim(V).empty()) {
    SetRawValue(Null());
    return;
  }
  std::int64_t i;
  if (!TryStrToInt64(V, i)) DatabaseErrorFmt("'%s' is not a valid integer value for field '%s'", {V, DisplayName()});
  SetAsLargeInt(i);
}

void TIntegralField::SetAsLargeInt(std::int64_t V) {
  bool bounded = fMin != 0 || fMax != 0;
  // MinValue and MaxValue count as a pair as soon as one of them is nonzero, and then they stand
  // in for the type's limits. With MinValue 0 and MaxValue 100, the value -1 is refused; with both
  // 0, a smallint field uses -32768 to 32767.
  std::int64_t lo = bounded ? fMin : fLow, hi = bounded ? fMax : fHigh;
  if (V < lo || V > hi) {
    if (fLow == INT64_MIN && !bounded) {
      // no bounds at all
    } else {
      DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                       {IntToStr(V), DisplayName(), IntToStr(lo), IntToStr(hi)});
    }
  }
  // A Largeint field is stored as a 64-bit variant and the others as a 32-bit one, so the stored
  // kind follows DataType rather than the size of the number.
  if (DataType() == ftLargeint)
    SetRawValue(Variant::FromInt64(V));
  else
    SetRawValue(static_cast<int>(V));
}

void TIntegralField::SetAsFloat(double V) {
  std::int64_t i;
  // TryRound fails when no 64-bit integer can hold the result. The message then shows the limits
  // of the type, since the field's own bounds are tested only afterwards, in SetAsLargeInt.
  if (!TryRound(V, i)) RangeError(V, static_cast<double>(fLow), static_cast<double>(fHigh));
  SetAsLargeInt(i);
}

String TIntegralField::GetText(bool DisplayText) const {
  Variant v = RawValue();
  if (v.IsNull()) return String();
  // Display text takes DisplayFormat. Edit text takes EditFormat, or DisplayFormat if no edit
  // format is set. The same choice is made in the other numeric fields.
  const String& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  // Without a format the digits come straight from the integer and do not pass through a double.
  if (fmt.empty()) return IntToStr(v.AsInt64());
  return FormatFloat(fmt, static_cast<double>(v.AsInt64()));
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  SetCurrency(true);
}

void TFloatField::SetCurrency(bool V) {
  fCurrency = V;
  Changed();
}

void TFloatField::SetPrecision(int V) {
  // Keeps the number of significant digits between 2 and 15: a request for 1 becomes 2, and one
  // for 20 becomes 15.
  fPrecision = V < 2 ? 2 : V > 15 ? 15 : V;
  Changed();
}

void TFloatField::SetValue(const Variant& V) {
  if (VarIsClear(V))
    SetRawValue(Null());
  else if (V.IsStr())
    SetAsString(VarToStr(V));
  else
    SetAsFloat(V.AsDouble());
}

double TFloatField::AsFloat() const {
  Variant v = RawValue();
  return v.IsNull() ? 0.0 : v.AsDouble();
}

int TFloatField::AsInteger() const {
  // Rounds first and tests the range afterwards, so the limits apply to the whole number that
  // would be returned. The error still shows the unrounded value.
  std::int64_t i = AsLargeInt();
  if (i < INT32_MIN || i > INT32_MAX) RangeError(AsFloat(), INT32_MIN, INT32_MAX);
  return static_cast<int>(i);
}

std::int64_t TFloatField::AsLargeInt() const {
  std::int64_t i;
  double d = AsFloat();
  if (!TryRound(d, i)) RangeError(d, -9.2e18, 9.2e18);
  return i;
}

String TFloatField::AsString() const {
  Variant v = RawValue();
  return v.IsNull() ? String() : FloatToStr(v.AsDouble());
}

void TFloatField::SetAsString(const String& V) {
  if (Trim(V).empty()) {
    SetRawValue(Null());
    return;
  }
  double d;
  if (!TryStrToFloat(V, d))
    DatabaseErrorFmt("'%s' is not a valid floating point value for field '%s'", {V, DisplayName()});
  SetAsFloat(d);
}

void TFloatField::SetAsFloat(double V) {
  // This test has to come before the bounds: comparisons with NaN are false, so NaN would slip
  // through a range check. It also works when no bounds are set.
  if (std::isnan(V) || std::isinf(V))
    throw EConvertError(Format("'%s' is not a valid floating point value", {FloatToStr(V)}));
  if ((fMin != 0 || fMax != 0) && (V < fMin || V > fMax)) RangeError(V, fMin, fMax);
  SetRawValue(V);
}

String TFloatField::GetText(bool DisplayText) const {
  Variant v = RawValue();
  if (v.IsNull()) return String();
  double d = v.AsDouble();
  const String& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  if (!fmt.empty()) return FormatFloat(fmt, d);
  // The currency form is used for display text only. Edit text keeps the plain general form,
  // without a currency sign.
  if (DisplayText && fCurrency) return FloatToStrF(d, ffCurrency, fPrecision, ::FormatSettings.CurrencyDecimals);
  return FloatToStrF(d, ffGeneral, fPrecision, 0);
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  SetSize(4);
}

void TBCDField::SetValue(const Variant& V) {
  // Numbers of other kinds are brought to Currency, the form in which this field stores its value,
  // and SetAsCurrency then checks the bounds.
  if (VarIsClear(V))
    SetRawValue(Null());
  else if (V.IsStr())
    SetAsString(VarToStr(V));
  else
    SetAsCurrency(V.AsCurrency());
}

Currency TBCDField::AsCurrency() const {
  Variant v = RawValue();
  return v.IsNull() ? Currency() : v.AsCurrency();
}

int TBCDField::AsInteger() const {
  std::int64_t i = AsLargeInt();
  if (i < INT32_MIN || i > INT32_MAX) RangeError(static_cast<double>(i), INT32_MIN, INT32_MAX);
  return static_cast<int>(i);
}

std::int64_t TBCDField::AsLargeInt() const {
  std::int64_t i;
  // The fallback works on the raw value, which counts ten-thousandths: a raw 12500 stands for
  // 1.25, and 12500 / 10000 gives 1.
  if (!TryRound(AsCurrency().ToDouble(), i)) i = AsCurrency().Val / 10000;
  return i;
}

String TBCDField::AsString() const {
  Variant v = RawValue();
  return v.IsNull() ? String() : CurrToStr(v.AsCurrency());
}

void TBCDField::SetAsString(const String& V) {
  if (Trim(V).empty()) {
    SetRawValue(Null());
    return;
  }
  SetAsCurrency(StrToCurr(V));
}

void TBCDField::SetAsCurrency(::Currency V) {
  // Bounds are compared as Currency, in exact ten-thousandths; doubles come in only to word the
  // message. Both bounds at zero means that there is no limit.
  if ((fMin.Val != 0 || fMax.Val != 0) && (V < fMin || V > fMax))
    RangeError(V.ToDouble(), fMin.ToDouble(), fMax.ToDouble());
  SetRawValue(V);
}

void TBCDField::SetAsBCD(const TBcd& V) {
  ::Currency c;
  // A TBcd can hold more than Currency can, so the conversion may fail. It is checked before
  // anything is stored, and the old value remains.
  if (!BCDToCurr(V, c)) throw EConvertError(Format("'%s' is not a valid BCD value", {BcdToStr(V)}));
  SetAsCurrency(c);
}

String TBCDField::GetText(bool DisplayText) const {
  Variant v = RawValue();
  if (v.IsNull()) return String();
  ::Currency c = v.AsCurrency();
  const String& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  if (!fmt.empty()) return FormatFloat(fmt, c.ToDouble());
  if (DisplayText && fCurrency) return CurrToStrF(c, ffCurrency, ::FormatSettings.CurrencyDecimals);
  return CurrToStr(c);
}

TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftFMTBcd);
  SetSize(8);
}

void TFMTBCDField::SetValue(const Variant& V) {
  // The value is carried on as TBcd, not as a double or Currency, so a decimal that comes in as
  // text or TBcd keeps its digits.
  if (VarIsClear(V))
    SetRawValue(Null());
  else if (V.IsStr())
    SetAsString(VarToStr(V));
  else
    SetAsBCD(V.AsBcd());
}

TBcd TFMTBCDField::AsBCD() const {
  Variant v = RawValue();
  return v.IsNull() ? IntegerToBcd(0) : v.AsBcd();
}

void TFMTBCDField::SetAsBCD(const TBcd& V) { SetRawValue(VarFMTBcdCreate(V)); }

String TFMTBCDField::AsString() const {
  Variant v = RawValue();
  return v.IsNull() ? String() : BcdToStr(v.AsBcd());
}

void TFMTBCDField::SetAsString(const String& V) {
  if (Trim(V).empty()) {
    SetRawValue(Null());
    return;
  }
  TBcd b;
  if (!TryStrToBcd(V, b)) throw EConvertError(Format("'%s' is not a valid BCD value", {V}));
  SetAsBCD(b);
}

int TFMTBCDField::AsInteger() const { return BcdToInteger(AsBCD()); }
std::int64_t TFMTBCDField::AsLargeInt() const { return BcdToInt64(AsBCD()); }
double TFMTBCDField::AsFloat() const { return BcdToDouble(AsBCD()); }
Currency TFMTBCDField::AsCurrency() const {
  ::Currency c;
  // The limits are those of a 64-bit count of ten-thousandths: 9223372036854775807 / 10000 is
  // 922337203685477.5807.
  if (!BCDToCurr(AsBCD(), c)) RangeError(AsFloat(), -922337203685477.5807, 922337203685477.5807);
  return c;
}

String TFMTBCDField::GetText(bool DisplayText) const {
  Variant v = RawValue();
  if (v.IsNull()) return String();
  const String& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  // A format works on a double; the text without one is written directly from the decimal digits.
  if (!fmt.empty()) return FormatFloat(fmt, BcdToDouble(v.AsBcd()));
  return BcdToStr(v.AsBcd());
}

// ---- Boolean ----------------------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

// Splits at the first semicolon: "Yes;No" gives "Yes" and "No", and "Yes" alone leaves the false
// text empty. One side may be missing, but not both. The members are assigned after this check, so
// a refused string leaves the earlier texts in place.
void TBooleanField::SetDisplayValues(const String& V) {
  size_t p = V.find(';');
  String t = p == String::npos ? V : V.substr(0, p);
  String f = p == String::npos ? String() : V.substr(p + 1);
  if (t.empty() && f.empty()) DatabaseErrorFmt("Invalid format string: '%s'", {V});
  fDisplayValues = V;
  fTrue = t;
  fFalse = f;
  Changed();
}

void TBooleanField::SetValue(const Variant& V) {
  if (VarIsClear(V))
    SetRawValue(Null());
  else if (V.IsStr())
    SetAsString(VarToStr(V));
  else
    SetAsBoolean(V.AsBoolean());
}

bool TBooleanField::AsBoolean() const {
  Variant v = RawValue();
  // A null reads as false, so a caller that has to tell "no" from "not answered" must ask IsNull
  // as well.
  return !v.IsNull() && v.AsBoolean();
}

void TBooleanField::SetAsBoolean(bool V) { SetRawValue(V); }

String TBooleanField::AsString() const {
  Variant v = RawValue();
  if (v.IsNull()) return String();
  return v.AsBoolean() ? fTrue : fFalse;
}

// Either display text, or a leading part of it, in any letter case.
void TBooleanField::SetAsString(const String& V) {
  String u = Utf8UpperCase(Trim(V));
  if (u.empty()) {
    SetRawValue(Null());
    return;
  }
  auto starts = [&](const String& full) {
    String f = Utf8UpperCase(full);
    // Compares only the first u.size() bytes, so "t" and "TR" both match "True", while "Truest"
    // does not because it is longer. An empty display text matches nothing.
    return !f.empty() && f.compare(0, u.size(), u) == 0;
  };
  // The true text is tried first and wins a tie: with "Male;Minor", the input "m" sets true, and
  // "mi" is needed for false.
  if (starts(fTrue))
    SetAsBoolean(true);
  else if (starts(fFalse))
    SetAsBoolean(false);
  else
    DatabaseErrorFmt("'%s' is not a valid boolean value for field '%s'", {V, DisplayName()});
}

// ---- Dates ------------------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

void TDateTimeField::SetDisplayFormat(const String& V) {
  fDisplayFormat = V;
  Changed();
}

void TDateTimeField::SetValue(const Variant& V) {
  if (VarIsClear(V))
    SetRawValue(Null());
  else if (V.IsStr())
    SetAsString(VarToStr(V));
  else
    SetAsDateTime(V.AsDateTime());
}

TDateTime TDateTimeField::AsDateTime() const {
  Variant v = RawValue();
  return v.IsNull() ? 0.0 : v.AsDateTime();
}

// Normalize is virtual: TDateField drops the time and TTimeField drops the date here, so a value
// set through this class's setters is cut in this one place.
void TDateTimeField::SetAsDateTime(TDateTime V) { SetRawValue(Variant::FromDate(Normalize(V))); }

void TDateTimeField::SetAsString(const String& V) {
  if (Trim(V).empty()) {
    SetRawValue(Null());
    return;
  }
  TDateTime d;
  // The data type picks the parser, so a date field expects a date text and a time field a time
  // text.
  bool ok = DataType() == ftDate   ? TryStrToDate(V, d)
            : DataType() == ftTime ? TryStrToTime(V, d)
                                   : TryStrToDateTime(V, d);
  if (!ok) throw EConvertError(Format("'%s' is not a valid date and time", {V}));
  SetAsDateTime(d);
}

String TDateTimeField::GetText(bool DisplayText) const {
  Variant v = RawValue();
  if (v.IsNull()) return String();
  return TextOf(v.AsDateTime(), DataType(), fDisplayFormat, DisplayText);
}

String TDateTimeField::TextOf(TDateTime Value, TFieldType AType, const String& AFormat, bool DisplayText) {
  // The format serves display text only. Edit text, and AsString with it, uses the standard form
  // for the type, so changing DisplayFormat does not alter what AsString returns.
  if (DisplayText && !AFormat.empty()) return FormatDateTime(AFormat, Value);
  switch (AType) {
    case ftDate: return DateToStr(Value);
    case ftTime: return TimeToStr(Value);
    default: return DateTimeToStr(Value);
  }
}

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftTimeStamp);
  SetSize(16);
}

void TSQLTimeStampField::SetValue(const Variant& V) {
  if (VarIsClear(V))
    SetRawValue(Null());
  else if (V.IsStr())
    SetAsString(VarToStr(V));
  else
    SetAsSQLTimeStamp(V.AsSQLTimeStamp());
}

TSQLTimeStamp TSQLTimeStampField::AsSQLTimeStamp() const {
  Variant v = RawValue();
  return v.IsNull() ? TSQLTimeStamp{} : v.AsSQLTimeStamp();
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& V) { SetRawValue(VarSQLTimeStampCreate(V)); }

void TSQLTimeStampField::SetAsString(const String& V) {
  if (Trim(V).empty()) {
    SetRawValue(Null());
    return;
  }
  SetAsSQLTimeStamp(StrToSQLTimeStamp(V));
}

String TSQLTimeStampField::GetText(bool DisplayText) const {
  Variant v = RawValue();
  if (v.IsNull()) return String();
  TSQLTimeStamp ts = v.AsSQLTimeStamp();
  if (DisplayText && !fDisplayFormat.empty()) return SQLTimeStampToStr(fDisplayFormat, ts);
  // An empty format string is passed when no display format applies, which is the case for edit
  // text and AsString.
  return SQLTimeStampToStr("", ts);
}

// ---- Binary and blobs ---------------------------------------------------------------------------

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}
TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
  SetDataType(ftBytes);
  SetSize(16);
}
TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) { SetDataType(ftVarBytes); }

void TBinaryField::SetValue(const Variant& V) {
  if (VarIsClear(V))
    SetRawValue(Null());
  else
    SetRawValue(VarToStr(V));
}

String TBinaryField::AsString() const { return VarToStr(RawValue()); }

// Shows a placeholder such as "(Bytes)" instead of the content, for display and edit text alike.
// AsString still returns the bytes.
String TBinaryField::GetText(bool) const { return IsNull() ? String() : "(" + String(FieldTypeName(DataType())) + ")"; }

TBlobField::TBlobField(TComponent* AOwner) : TBinaryField(AOwner) {
  SetDataType(ftBlob);
  SetSize(0);
}
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }
TWideMemoField::TWideMemoField(TComponent* AOwner) : TMemoField(AOwner) { SetDataType(ftWideMemo); }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

String TBlobField::GetText(bool DisplayText) const {
  // Memos are the blobs that can be edited as text, so their edit text is the real content. Other
  // blob types give the placeholder here too.
  if (!DisplayText && (DataType() == ftMemo || DataType() == ftWideMemo || DataType() == ftFmtMemo)) return AsString();
  String name = UpperCase(FieldTypeName(DataType()));
  if (DataType() == ftWideMemo || DataType() == ftFmtMemo) name = "MEMO";
  if (DataType() == ftTypedBinary || DataType() == ftOraBlob) name = "BLOB";
  // An empty content counts as none, just like null: a memo holding "" shows "(memo)" and one
  // holding "x" shows "(MEMO)".
  return IsNull() || AsString().empty() ? "(" + LowerCase(name) + ")" : "(" + name + ")";
}

void TBlobField::LoadFromStream(TStream* Stream) {
  // Reads from the stream's present position to its end, so a caller that has just written to the
  // stream must rewind it first. The field is set only after the read has succeeded.
  String s(static_cast<size_t>(Stream->Remaining()), '\0');
  Stream->ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
  SetAsString(s);
}

// Writes the content at the stream's present position, with no length in front. The whole value is
// held in memory meanwhile.
void TBlobField::SaveToStream(TStream* Stream) {
  String s = AsString();
  Stream->WriteBuffer(s.data(), static_cast<std::int64_t>(s.size()));
}

// ---- Variant and aggregate ----------------------------------------------------------------------

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftVariant); }

namespace {
// Shared by the typed readers of TVariantField: null gives T's zero value, and a failed variant
// conversion is turned into the same database error that AccessError raises. That method is
// protected and cannot be called from a free function, so the message is spelled out again.
template <class T, class F>
T VariantAccess(const TField* field, const Variant& v, F read, const char* type) {
  if (v.IsNull()) return T{};
  try {
    return read(v);
  } catch (const EVariantError&) {
    DatabaseErrorFmt("Cannot access field '%s' as type %s", {field->DisplayName(), type});
  }
}
}  // namespace

int TVariantField::AsInteger() const {
  return VariantAccess<int>(
      this, RawValue(), [](const Variant& v) { return v.AsInteger(); }, "Integer");
}
double TVariantField::AsFloat() const {
  return VariantAccess<double>(
      this, RawValue(), [](const Variant& v) { return v.AsDouble(); }, "Float");
}
bool TVariantField::AsBoolean() const {
  return VariantAccess<bool>(
      this, RawValue(), [](const Variant& v) { return v.AsBoolean(); }, "Boolean");
}
TDateTime TVariantField::AsDateTime() const {
  return VariantAccess<TDateTime>(
      this, RawValue(), [](const Variant& v) { return v.AsDateTime(); }, "DateTime");
}

TAggregateField::TAggregateField(TComponent* AOwner) : TField(AOwner) {
  // The type of an aggregate's result is not known in advance, so it stays ftUnknown. The kind
  // fkAggregate makes CanModify answer false.
  SetDataType(ftUnknown);
  SetFieldKind(fkAggregate);
}
