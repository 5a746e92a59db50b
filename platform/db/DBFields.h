/*
 * Gives one column of a dataset a typed face: it holds the column's properties, converts its value
 * between types and makes its display and edit texts. The value itself stays in the dataset; typed
 * getters read it through RawValue, and typed setters convert and check before they pass it to
 * SetRawValue. TAggregateField is the exception and keeps its own value. TField refuses typed
 * access by default, and the derived classes open up the conversions that suit their data type.
 * Fields and dataset point at each other, so joining, leaving, renaming and resizing go through
 * methods that need a closed dataset.
 */
#pragma once
// Fields: TField and its classes by data type, the field list and blob streams (part of DB.h).

#include "platform/db/DBTypes.h"

// ---------------------------------------------------------------------------------------------
// Fields

class TField : public TComponent {
  VT_CLASS(TField, TComponent)
public:
  explicit TField(TComponent* AOwner);
  ~TField() override;

  TDataSet* DataSet() const { return fDataSet; }
  void SetDataSet(TDataSet* Value);
  const String& FieldName() const { return fFieldName; }
  void SetFieldName(const String& Value);
  TFieldType DataType() const { return fDataType; }
  TFieldKind FieldKind() const { return fFieldKind; }
  // Sets the kind without any check or event. CanModify and Lookup read it, so a change takes
  // effect at their next call.
  void SetFieldKind(TFieldKind Value) { fFieldKind = Value; }
  int FieldNo() const { return fFieldNo; }  // 1-based; 0 for fields without storage
  int Index() const;                        // position in the dataset's Fields
  // Never empty as long as the field has a name, since the name stands in for a missing label. The
  // error messages use this text, so they show the label where there is one.
  String DisplayLabel() const { return fDisplayLabel.empty() ? fFieldName : fDisplayLabel; }
  void SetDisplayLabel(const String& Value);
  String DisplayName() const { return DisplayLabel(); }
  bool Visible() const { return fVisible; }
  void SetVisible(bool Value);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment Value);
  // A stored width of 0 is a real width; only a negative one, such as the initial -1, asks the
  // class for its default. For string fields that default follows Size.
  int DisplayWidth() const { return fDisplayWidth >= 0 ? fDisplayWidth : DefaultDisplayWidth(); }
  void SetDisplayWidth(int Value);
  int Size() const { return fSize; }
  void SetSize(int Value);
  bool Required() const { return fRequired; }
  // Only stores the flag. The setters in these classes do not look at it, so a null can be
  // assigned to a required field.
  void SetRequired(bool Value) { fRequired = Value; }
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool Value) { fReadOnly = Value; }
  const String& EditMask() const { return fEditMask; }
  void SetEditMask(const String& Value) { fEditMask = Value; }
  const String& Origin() const { return fOrigin; }
  void SetOrigin(const String& Value) { fOrigin = Value; }
  // Lets code tell blobs from other fields without testing for a class; TBlobField and its
  // descendants answer true.
  virtual bool IsBlob() const { return false; }
  // The field can take a value now: writable dataset, not read-only, not calculated.
  bool CanModify() const;
  // Whether a typed character fits the field (digits and signs for numbers, any for text).
  virtual bool IsValidChar(char32_t C) const;

  // Lookup fields: the value of LookupResultField in LookupDataSet where LookupKeyFields match
  // the values of this dataset's KeyFields.
  bool Lookup() const { return fFieldKind == fkLookup; }
  // Switching lookup off makes the field a plain data field, whatever kind it had before the call.
  void SetLookup(bool Value) { fFieldKind = Value ? fkLookup : fkData; }
  TDataSet* LookupDataSet() const { return fLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  // Plain members: assigning them triggers neither a check nor an event.
  String KeyFields, LookupKeyFields, LookupResultField;

  // Values. Null reads as "" / 0 / False; typed accessors that do not suit the field raise
  // EDatabaseError "Cannot access field 'X' as type T".
  bool IsNull() const;
  // Goes through the virtual SetValue, so a class that keeps its value elsewhere, such as
  // TAggregateField, clears that one.
  void Clear() { SetValue(::Null()); }
  // Value and SetValue are the untyped entry points, and AsVariant and SetAsVariant merely forward
  // to them. The base versions pass the variant to the dataset as it is; most derived classes
  // override SetValue to sort the input by kind and send it to the matching typed setter.
  virtual Variant Value() const;
  virtual void SetValue(const Variant& V);
  Variant AsVariant() const { return Value(); }
  void SetAsVariant(const Variant& V) { SetValue(V); }
  virtual String AsString() const;
  virtual void SetAsString(const String& V);
  virtual WideString AsWideString() const;
  virtual void SetAsWideString(const WideString& V);
  virtual int AsInteger() const;
  virtual void SetAsInteger(int V);
  virtual std::int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(std::int64_t V);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double V);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency V);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool V);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime V);
  virtual TBcd AsBCD() const;
  virtual void SetAsBCD(const TBcd& V);
  virtual TSQLTimeStamp AsSQLTimeStamp() const;
  virtual void SetAsSQLTimeStamp(const TSQLTimeStamp& V);

  // Texts: OnGetText when assigned, else the type's own text (DisplayFormat / EditFormat).
  String Text() const { return GetTextOf(false); }
  void SetText(const String& V);
  String DisplayText() const { return GetTextOf(true); }
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  void FocusControl();

protected:
  // Both error helpers are noreturn, which lets callers go on without a return or an else after
  // them.
  [[noreturn]] void AccessError(const char* TypeName) const;
  [[noreturn]] void RangeError(double Value, double Min, double Max) const;
  // The stored value (Null when null), and storing one after the checks.
  Variant RawValue() const;
  // Takes the value without looking at its type or range. A new setter must do its own checks
  // first, or call one that does.
  void SetRawValue(const Variant& V);
  // The class's own text for the value, reached from outside through Text and DisplayText.
  // Overrides are expected to return "" for null.
  virtual String GetText(bool DisplayText) const;
  virtual int DefaultDisplayWidth() const { return 10; }
  // Meant for constructors: it changes only the tag and converts nothing already stored. A derived
  // constructor calls it after its base has run, so the most derived type is the one that stays.
  void SetDataType(TFieldType T) { fDataType = T; }
  void Changed();  // property change: dePropertyChange / layout change to the dataset
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // The dataset and its field list reach private members such as fFieldNo, for which this class
  // has no setter.
  friend class TDataSet;
  friend class TFields;
  String GetTextOf(bool Display) const;
  // Neither dataset is owned. The destructor takes the field out of fDataSet's list, and
  // Notification clears fLookupDataSet when that dataset goes first.
  TDataSet* fDataSet = nullptr;
  TDataSet* fLookupDataSet = nullptr;
  String fFieldName, fDisplayLabel, fEditMask, fOrigin;
  TFieldType fDataType = ftUnknown;
  TFieldKind fFieldKind = fkData;
  int fFieldNo = 0;
  int fSize = 0;
  int fDisplayWidth = -1;
  bool fVisible = true;
  bool fRequired = false;
  bool fReadOnly = false;
  TAlignment fAlignment = taLeftJustify;
};

using TFieldClass = TClassOf<TField, TComponent*>;

// Keeps its value as text and makes the other types from it on each access. The setters for
// numbers, booleans and dates write a text and hand it to SetAsString; the getters parse it back
// and raise an error if it does not fit.
class TStringField : public TField {
  VT_CLASS(TStringField, TField)
public:
  explicit TStringField(TComponent* AOwner);
  void SetValue(const Variant& V) override;
  String AsString() const override;
  void SetAsString(const String& V) override;
  int AsInteger() const override;
  void SetAsInteger(int V) override { SetAsString(IntToStr(V)); }
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t V) override { SetAsString(IntToStr(V)); }
  double AsFloat() const override;
  void SetAsFloat(double V) override { SetAsString(FloatToStr(V)); }
  bool AsBoolean() const override;
  // One letter is enough, because AsBoolean looks only at the first one and accepts both "T" and
  // "F".
  void SetAsBoolean(bool V) override { SetAsString(V ? "T" : "F"); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime V) override { SetAsString(DateTimeToStr(V)); }
  bool FixedChar = false;

protected:
  // One column per character of Size; a field without a size limit falls back to 20.
  int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 20; }
};

class TWideStringField : public TStringField {
  VT_CLASS(TWideStringField, TStringField)
public:
  explicit TWideStringField(TComponent* AOwner);
  Variant Value() const override;
};

// Adds what number fields have in common: right alignment, a filter for typed characters and the
// two formats. It has no conversions of its own, so the derived classes supply them.
class TNumericField : public TField {
  VT_CLASS(TNumericField, TField)
public:
  explicit TNumericField(TComponent* AOwner);
  const String& DisplayFormat() const { return fDisplayFormat; }
  void SetDisplayFormat(const String& V);
  const String& EditFormat() const { return fEditFormat; }
  void SetEditFormat(const String& V);
  bool IsValidChar(char32_t C) const override;

private:
  String fDisplayFormat, fEditFormat;
};

// What the whole-number fields share: storage, conversions and bounds. Not a framework class:
// a 64-bit field is a number field but not an integer field (code that tests for integer
// fields by class leaves it out).
class TIntegralField : public TNumericField {
  VT_CLASS(TIntegralField, TNumericField)
public:
  explicit TIntegralField(TComponent* AOwner);
  std::int64_t MinValue() const { return fMin; }
  // Stored without comparing it with the value already in the field; bounds are tested at the next
  // assignment. Zero in both MinValue and MaxValue means that none are set.
  void SetMinValue(std::int64_t V) { fMin = V; }
  std::int64_t MaxValue() const { return fMax; }
  void SetMaxValue(std::int64_t V) { fMax = V; }
  void SetValue(const Variant& V) override;
  String AsString() const override;
  void SetAsString(const String& V) override;
  int AsInteger() const override;
  void SetAsInteger(int V) override { SetAsLargeInt(V); }
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t V) override;
  // A double has 53 bits for the digits, so integers above 9007199254740992 may come back rounded
  // to a neighbour. AsLargeInt gives the exact number.
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double V) override;
  // Currency counts ten-thousandths, so the integer is scaled by 10000 and not sent through a
  // double: 12 becomes the raw value 120000.
  Currency AsCurrency() const override { return Currency::FromRaw(AsLargeInt() * 10000); }
  void SetAsCurrency(Currency V) override { SetAsFloat(V.ToDouble()); }
  TBcd AsBCD() const override { return IntegerToBcd(AsLargeInt()); }

protected:
  String GetText(bool DisplayText) const override;
  // The type's own bounds (checked even when MinValue and MaxValue are 0).
  std::int64_t fLow = INT32_MIN, fHigh = INT32_MAX;

private:
  std::int64_t fMin = 0, fMax = 0;
};

class TIntegerField : public TIntegralField {
  VT_CLASS(TIntegerField, TIntegralField)
public:
  explicit TIntegerField(TComponent* AOwner);
};

class TSmallintField : public TIntegerField {
  VT_CLASS(TSmallintField, TIntegerField)
public:
  explicit TSmallintField(TComponent* AOwner);
};
class TWordField : public TIntegerField {
  VT_CLASS(TWordField, TIntegerField)
public:
  explicit TWordField(TComponent* AOwner);
};
class TAutoIncField : public TIntegerField {
  VT_CLASS(TAutoIncField, TIntegerField)
public:
  explicit TAutoIncField(TComponent* AOwner);
};
// A 64-bit integer: no bounds of its own.
class TLargeintField : public TIntegralField {
  VT_CLASS(TLargeintField, TIntegralField)
public:
  explicit TLargeintField(TComponent* AOwner);
  // Overridden because the stored number can be wider than an int; the base version, which casts,
  // suffices for the narrower types.
  int AsInteger() const override;

protected:
  int DefaultDisplayWidth() const override { return 15; }
};

// Keeps its value as a double. The numeric setters meet in SetAsFloat, so NaN, infinity and values
// outside the bounds are caught in one place.
class TFloatField : public TNumericField {
  VT_CLASS(TFloatField, TNumericField)
public:
  explicit TFloatField(TComponent* AOwner);
  // Says whether the display text takes the currency form. Inside the class this name hides the
  // type Currency, which is why the type is written ::Currency here and in the BCD fields.
  bool Currency() const { return fCurrency; }
  void SetCurrency(bool V);
  int Precision() const { return fPrecision; }
  void SetPrecision(int V);
  double MinValue() const { return fMin; }
  void SetMinValue(double V) { fMin = V; }
  double MaxValue() const { return fMax; }
  void SetMaxValue(double V) { fMax = V; }
  void SetValue(const Variant& V) override;
  String AsString() const override;
  void SetAsString(const String& V) override;
  int AsInteger() const override;
  void SetAsInteger(int V) override { SetAsFloat(V); }
  std::int64_t AsLargeInt() const override;
  // A 64-bit integer with more than 53 significant bits is rounded to the nearest double on the
  // way in.
  void SetAsLargeInt(std::int64_t V) override { SetAsFloat(static_cast<double>(V)); }
  double AsFloat() const override;
  void SetAsFloat(double V) override;
  ::Currency AsCurrency() const override { return ::Currency::FromDouble(AsFloat()); }
  void SetAsCurrency(::Currency V) override { SetAsFloat(V.ToDouble()); }
  TBcd AsBCD() const override { return DoubleToBcd(AsFloat()); }

protected:
  String GetText(bool DisplayText) const override;

private:
  bool fCurrency = false;
  int fPrecision = 15;
  double fMin = 0, fMax = 0;
};

class TCurrencyField : public TFloatField {
  VT_CLASS(TCurrencyField, TFloatField)
public:
  // A float field in storage and conversion; the constructor only changes the data type and turns
  // the currency form on.
  explicit TCurrencyField(TComponent* AOwner);
};

// A fixed-point number held as Currency (four decimals).
class TBCDField : public TNumericField {
  VT_CLASS(TBCDField, TNumericField)
public:
  explicit TBCDField(TComponent* AOwner);
  bool Currency() const { return fCurrency; }
  void SetCurrency(bool V) {
    fCurrency = V;
    Changed();
  }
  int Precision() const { return fPrecision; }
  void SetPrecision(int V) { fPrecision = V; }
  ::Currency MinValue() const { return fMin; }
  void SetMinValue(::Currency V) { fMin = V; }
  ::Currency MaxValue() const { return fMax; }
  void SetMaxValue(::Currency V) { fMax = V; }
  void SetValue(const Variant& V) override;
  String AsString() const override;
  void SetAsString(const String& V) override;
  int AsInteger() const override;
  void SetAsInteger(int V) override { SetAsCurrency(::Currency(V)); }
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t V) override { SetAsCurrency(::Currency::FromRaw(V * 10000)); }
  // Reading and writing as a double pass through Currency, so a number set this way keeps four
  // decimals at the most.
  double AsFloat() const override { return AsCurrency().ToDouble(); }
  void SetAsFloat(double V) override { SetAsCurrency(::Currency::FromDouble(V)); }
  ::Currency AsCurrency() const override;
  void SetAsCurrency(::Currency V) override;
  TBcd AsBCD() const override { return CurrencyToBcd(AsCurrency()); }
  // Raises an error when the decimal does not fit into Currency. Then the bounds apply as for the
  // other setters.
  void SetAsBCD(const TBcd& V) override;

protected:
  String GetText(bool DisplayText) const override;

private:
  bool fCurrency = false;
  int fPrecision = 18;
  ::Currency fMin, fMax;
};

// An exact decimal of up to 64 digits.
class TFMTBCDField : public TNumericField {
  VT_CLASS(TFMTBCDField, TNumericField)
public:
  explicit TFMTBCDField(TComponent* AOwner);
  bool Currency() const { return fCurrency; }
  void SetCurrency(bool V) {
    fCurrency = V;
    Changed();
  }
  int Precision() const { return fPrecision; }
  void SetPrecision(int V) { fPrecision = V; }
  void SetValue(const Variant& V) override;
  String AsString() const override;
  void SetAsString(const String& V) override;
  int AsInteger() const override;
  void SetAsInteger(int V) override { SetAsBCD(IntegerToBcd(V)); }
  std::int64_t AsLargeInt() const override;
  void SetAsLargeInt(std::int64_t V) override { SetAsBCD(IntegerToBcd(V)); }
  double AsFloat() const override;
  // The decimal is made from the double, so it carries whatever rounding the double already had.
  // Use SetAsString or SetAsBCD to store exact digits.
  void SetAsFloat(double V) override { SetAsBCD(DoubleToBcd(V)); }
  ::Currency AsCurrency() const override;
  void SetAsCurrency(::Currency V) override { SetAsBCD(CurrencyToBcd(V)); }
  TBcd AsBCD() const override;
  void SetAsBCD(const TBcd& V) override;

protected:
  String GetText(bool DisplayText) const override;

private:
  bool fCurrency = false;
  int fPrecision = 15;
};

// Stores a boolean and shows it with two configurable texts. AsString returns one of these, and
// SetAsString accepts them back, so changing DisplayValues changes what input is understood but
// not what is stored.
class TBooleanField : public TField {
  VT_CLASS(TBooleanField, TField)
public:
  explicit TBooleanField(TComponent* AOwner);
  // "True;False": the texts of the two values.
  const String& DisplayValues() const { return fDisplayValues; }
  void SetDisplayValues(const String& V);
  void SetValue(const Variant& V) override;
  String AsString() const override;
  void SetAsString(const String& V) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool V) override;

protected:
  int DefaultDisplayWidth() const override { return 5; }

private:
  // fTrue and fFalse are the two halves of fDisplayValues, split once when it is set. The three
  // must change together, and SetDisplayValues does that.
  String fDisplayValues = "True;False", fTrue = "True", fFalse = "False";
};

// Holds a date and time as a number of days with the time as the fraction, so 0.5 is noon. The
// date and the time field differ from it in the data type, which picks parser and text form, and
// in Normalize, which cuts the value before it is stored.
class TDateTimeField : public TField {
  VT_CLASS(TDateTimeField, TField)
public:
  explicit TDateTimeField(TComponent* AOwner);
  const String& DisplayFormat() const { return fDisplayFormat; }
  void SetDisplayFormat(const String& V);
  void SetValue(const Variant& V) override;
  // Always the standard form, never the display format. Because AsString depends on GetText here,
  // the override of GetText below must not call AsString.
  String AsString() const override { return GetText(false); }
  void SetAsString(const String& V) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double V) override { SetAsDateTime(V); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime V) override;
  TSQLTimeStamp AsSQLTimeStamp() const override { return DateTimeToSQLTimeStamp(AsDateTime()); }
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override { SetAsDateTime(SQLTimeStampToDateTime(V)); }
  // The text GetText gives for a value of a field of data type AType and display format
  // AFormat, from the value alone.
  static String TextOf(TDateTime Value, TFieldType AType, const String& AFormat, bool DisplayText);

protected:
  String GetText(bool DisplayText) const override;
  int DefaultDisplayWidth() const override { return 18; }
  // Called by SetAsDateTime just before storing. The base keeps the value whole.
  virtual TDateTime Normalize(TDateTime V) const { return V; }

private:
  String fDisplayFormat;
};
class TDateField : public TDateTimeField {
  VT_CLASS(TDateField, TDateTimeField)
public:
  explicit TDateField(TComponent* AOwner);

protected:
  // Keeps the whole days: 45000.75, which is 18:00 on day 45000, is stored as 45000.
  TDateTime Normalize(TDateTime V) const override { return DateOf(V); }
  int DefaultDisplayWidth() const override { return 10; }
};
class TTimeField : public TDateTimeField {
  VT_CLASS(TTimeField, TDateTimeField)
public:
  explicit TTimeField(TComponent* AOwner);

protected:
  // Keeps the fraction of the day: from 45000.75 only 0.75 is stored, that is 18:00.
  TDateTime Normalize(TDateTime V) const override { return TimeOf(V); }
  int DefaultDisplayWidth() const override { return 10; }
};

// Stores a TSQLTimeStamp inside a variant and reaches TDateTime by conversion in both directions.
// AsFloat can be read, but SetAsFloat is not overridden and raises the access error of TField.
class TSQLTimeStampField : public TField {
  VT_CLASS(TSQLTimeStampField, TField)
public:
  explicit TSQLTimeStampField(TComponent* AOwner);
  const String& DisplayFormat() const { return fDisplayFormat; }
  void SetDisplayFormat(const String& V) {
    fDisplayFormat = V;
    Changed();
  }
  void SetValue(const Variant& V) override;
  String AsString() const override { return GetText(false); }
  void SetAsString(const String& V) override;
  double AsFloat() const override { return AsDateTime(); }
  TDateTime AsDateTime() const override { return SQLTimeStampToDateTime(AsSQLTimeStamp()); }
  void SetAsDateTime(TDateTime V) override { SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(V)); }
  TSQLTimeStamp AsSQLTimeStamp() const override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& V) override;

protected:
  String GetText(bool DisplayText) const override;
  int DefaultDisplayWidth() const override { return 18; }

private:
  String fDisplayFormat;
};

// Bytes of a binary value; the text of a blob is its content.
class TBinaryField : public TField {
  VT_CLASS(TBinaryField, TField)
public:
  explicit TBinaryField(TComponent* AOwner);
  void SetValue(const Variant& V) override;
  String AsString() const override;
  // Stores the bytes as they are: Size is not applied, and nothing is cut or padded.
  void SetAsString(const String& V) override { SetRawValue(String(V)); }

protected:
  String GetText(bool DisplayText) const override;
};
class TBytesField : public TBinaryField {
  VT_CLASS(TBytesField, TBinaryField)
public:
  explicit TBytesField(TComponent* AOwner);
};
class TVarBytesField : public TBytesField {
  VT_CLASS(TVarBytesField, TBytesField)
public:
  explicit TVarBytesField(TComponent* AOwner);
};

class TBlobField : public TBinaryField {
  VT_CLASS(TBlobField, TBinaryField)
public:
  explicit TBlobField(TComponent* AOwner);
  bool IsBlob() const override { return true; }
  // The number of bytes, not characters, and 0 for null. It fetches the whole content to count it,
  // so it is not a cheap call for large values in a loop.
  int BlobSize() const { return static_cast<int>(AsString().size()); }
  // Replaces the whole value with the rest of the stream; nothing is appended to what the field
  // held.
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream);

protected:
  // "(BLOB)" for a value, "(blob)" for none; memos show "(MEMO)" / "(memo)".
  String GetText(bool DisplayText) const override;
};
class TMemoField : public TBlobField {
  VT_CLASS(TMemoField, TBlobField)
public:
  explicit TMemoField(TComponent* AOwner);
};
class TWideMemoField : public TMemoField {
  VT_CLASS(TWideMemoField, TMemoField)
public:
  explicit TWideMemoField(TComponent* AOwner);
};
class TGraphicField : public TBlobField {
  VT_CLASS(TGraphicField, TBlobField)
public:
  explicit TGraphicField(TComponent* AOwner);
};

// Keeps a variant of whatever kind it is given, with Value and SetValue inherited unchanged. Of
// the typed setters only the text ones work, so a number has to be stored with SetValue;
// SetAsInteger raises the access error of TField.
class TVariantField : public TField {
  VT_CLASS(TVariantField, TField)
public:
  explicit TVariantField(TComponent* AOwner);
  String AsString() const override { return VarToStr(RawValue()); }
  void SetAsString(const String& V) override { SetRawValue(V); }
  int AsInteger() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;
  TDateTime AsDateTime() const override;
};

// An aggregate's result (a value only; the dataset does not compute aggregates).
class TAggregateField : public TField {
  VT_CLASS(TAggregateField, TField)
public:
  explicit TAggregateField(TComponent* AOwner);
  // Reads and writes fValue and not the dataset, so the result can be set without an open dataset
  // or an edit state.
  Variant Value() const override { return fValue; }
  void SetValue(const Variant& V) override { fValue = V; }
  String AsString() const override { return VarToStr(fValue); }
  bool Currency = false;
  String DisplayFormat;
  String Expression;

private:
  Variant fValue = ::Null();
};

// The field class that a dataset creates for a field type (null for unsupported types).
TFieldClass DefaultFieldClass(TFieldType t);

// The dataset's fields in index order.
class TFields {
public:
  // The list belongs to one dataset for life; the pointer is set here and has no setter.
  explicit TFields(TDataSet* ADataSet) : fDataSet(ADataSet) {}
  int Count() const { return static_cast<int>(fList.size()); }
  TField* Fields(int Index) const;
  TField* operator[](int Index) const { return Fields(Index); }
  TField* FindField(const String& Name) const;    // letter case ignored
  TField* FieldByName(const String& Name) const;  // "Field 'X' not found"
  TField* FieldByNumber(int FieldNo) const;
  int IndexOf(const TField* Field) const;
  void Add(TField* Field);
  void Remove(TField* Field);
  // Freeing a field that is still attached runs its destructor, which calls Remove on this same
  // list. The list can therefore change in the middle of the clearing.
  void Clear();  // frees the fields
  TDataSet* DataSet() const { return fDataSet; }

private:
  friend class TDataSet;
  TDataSet* fDataSet;
  std::vector<TField*> fList;
  // The number may wrap round, so compare two stamps for equality and not for which is larger.
  unsigned fStamp = 0;  // changes whenever a field joins or leaves the list
};

// A stream over a blob field's value; written back when a writing stream is freed.
class TBlobStream : public TMemoryStream {
  VT_CLASS(TBlobStream, TMemoryStream)
public:
  TBlobStream(TField* Field, TBlobStreamMode Mode);
  ~TBlobStream() override;

private:
  // Not owned. As a writing stream hands its content back when it is freed, the field has to live
  // longer than the stream.
  TField* fField;
  TBlobStreamMode fMode;
};
