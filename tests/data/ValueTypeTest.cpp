/*
 * Checks the data storage's value types, which work on raw memory through class objects rather
 * than instances. The registry tests look those class objects up by caption. The store, compare
 * and stream tests put values through an Area, a zeroed block that the type fills, reads and at
 * the end releases. Tables of cases drive the same few calls over many types, with a trace naming
 * the failing row. The last test repeats the ownership checks through TkcDataStorage, where
 * deleting a record has to free what its values hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "StorageTestSupport.h"
#include "data/kcDataStorage.h"
#include "platform/core/FormatSettings.h"

namespace {

// One data area with a guard region behind it, released at the end.
struct Area {
  // The order of the two fills matters: the whole block becomes 0xEE first, then the first
  // DataSize() bytes become zero. Zero is the state of an area nothing was stored in, and the type
  // may only write over that part. DataSize() has to stay below 48, or no guard byte is left to
  // check.
  explicit Area(TkcValueTypeClass t) : type(t) {
    std::memset(bytes, 0xEE, sizeof bytes);
    std::memset(bytes, 0, static_cast<std::size_t>(t->DataSize()));
  }
  // Texts and objects live outside the area, so the type has to free them here. This also runs for
  // an area that was never stored to, so ReleaseData has to accept all zeros.
  ~Area() { type->ReleaseData(bytes); }
  void Store(const Variant& v) { type->StoreValue(bytes, v); }
  Variant Load() const { return type->LoadValue(bytes); }
  TkcValueTypeClass type;
  alignas(8) std::uint8_t bytes[48];
};

// Reduces a comparison result to -1, 0 or 1, since only its sign is compared: for -7 it gives 0 -
// 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ValueTypeRegistry, CaptionsClassNamesAndLookup) {
  const char* expected[][2] = {{"String", "TkcStringValueType"},     {"WideString", "TkcWideStringValueType"},
                               {"Smallint", "TkcSmallintValueType"}, {"Integer", "TkcIntegerValueType"},
                               {"Word", "TkcWordValueType"},         {"Boolean", "TkcBooleanValueType"},
                               {"Float", "TkcFloatValueType"},       {"Currency", "TkcCurrencyValueType"},
                               {"DateTime", "TkcDateTimeValueType"}, {"LargeInt", "TkcLargeIntValueType"},
                               {"FMTBcd", "TkcFMTBcdValueType"},     {"SQLTimeStamp", "TkcSQLTimeStampValueType"},
                               {"Variant", "TkcVariantValueType"},   {"Object", "TkcObjectValueType"}};
  TkcValueTypeClassList* list = GetValueTypeClassList();
  // An ASSERT rather than an EXPECT, because the loop below reads the list by index up to 13. The
  // table also fixes the order of registration.
  ASSERT_EQ(list->Count(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(list->Items(i)->Caption(), expected[i][0]);
    EXPECT_STREQ(list->Items(i)->ClassName(), expected[i][1]);
    EXPECT_EQ(list->ItemByCaption(expected[i][0]), list->Items(i));
  }
  // Lookup is by exact caption: a different case finds nothing, nor does the class name.
  EXPECT_EQ(list->ItemByCaption("integer"), nullptr);
  EXPECT_EQ(list->ItemByCaption("TkcIntegerValueType"), nullptr);
  list->Register(TkcIntegerValueType::Class());  // already listed: no second entry
  EXPECT_EQ(list->Count(), 14);
  // An object's area is handled as an integer's, which is why loading one later gives varInteger.
  EXPECT_TRUE(TkcObjectValueType::Class()->InheritsFrom(TkcIntegerValueType::StaticClass()));
  EXPECT_TRUE(TkcWideStringValueType::Class()->IsTextType());
  EXPECT_FALSE(TkcVariantValueType::Class()->IsTextType());
}

// Value types of this test only, for the caption rule and the registry.
class TkcMyValueTypeValueType : public TkcIntegerValueType {
  KC_VALUE_TYPE(TkcMyValueTypeValueType, TkcIntegerValueType)
};
// The upper-case "TKC" is not the prefix "Tkc", so it stays in the caption and only "ValueType" is
// dropped.
class TKCOtherValueType : public TkcIntegerValueType {
  KC_VALUE_TYPE(TKCOtherValueType, TkcIntegerValueType)
};

TEST(ValueTypeRegistry, CaptionDropsAnExactPrefixAndTheFirstValueType) {
  // "TkcMyValueTypeValueType" loses "Tkc", then one "ValueType", and the other one stays.
  EXPECT_EQ(TkcMyValueTypeValueType::Class()->Caption(), "MyValueType");
  EXPECT_EQ(TKCOtherValueType::Class()->Caption(), "TKCOther");
  TkcValueTypeClassList* list = GetValueTypeClassList();
  list->Register(TKCOtherValueType::Class());
  EXPECT_EQ(list->ItemByCaption("TKCOther"), TKCOtherValueType::Class());
  EXPECT_EQ(list->Count(), 15);
  // The list outlives this test, so the added type has to go again: the test above expects exactly
  // 14 entries, whatever order the tests run in.
  list->Unregister(TKCOtherValueType::Class());
  EXPECT_EQ(list->ItemByCaption("TKCOther"), nullptr);
  EXPECT_EQ(list->Count(), 14);
}

TEST(ValueTypeStore, LoadsInTheTypesOwnKindAndShowsText) {
  // The expected texts depend on the date, time and decimal formats, so these are fixed for the
  // whole test.
  FormatSettingsScope scope(DefaultFormatSettings());
  TBcd bcd = StrToBcd("12.50");
  TSQLTimeStamp ts{2024, 3, 15, 10, 30, 0, 0};
  // Integers too large for the type wrap instead of failing: 70000 stored as a Smallint keeps its
  // low 16 bits, 70000 - 65536 = 4464, and -1 as a Word is 65535. Raw currency counts
  // ten-thousandths, so 15000 is 1.5, and 1.23456 rounds to 12346. Day 45366 is 15 March 2024, and
  // the .5 is noon.
  struct Case {
    TkcValueTypeClass type;
    Variant in;
    // The kind Load must return, which belongs to the type and not to the input: a SQL timestamp
    // goes in and a varDate comes out.
    TVarType kind;
    Variant out;
    const char* text;
  } cases[] = {
      {TkcStringValueType::Class(), Variant(42), varString, Variant("42"), "42"},
      {TkcWideStringValueType::Class(), Variant("h\xC3\xA9"), varOleStr, Variant(u"h\u00e9"), "h\xC3\xA9"},
      {TkcSmallintValueType::Class(), Variant(70000), varSmallint, Variant(std::int16_t(4464)), "4464"},
      {TkcIntegerValueType::Class(), Variant("12"), varInteger, Variant(12), "12"},
      {TkcWordValueType::Class(), Variant(-1), varWord, Variant(std::uint16_t(65535)), "65535"},
      {TkcBooleanValueType::Class(), Variant(1), varBoolean, Variant(true), "True"},
      {TkcFloatValueType::Class(), Variant(Currency::FromRaw(15000)), varDouble, Variant(1.5), "1.5"},
      {TkcCurrencyValueType::Class(), Variant(1.23456), varCurrency, Variant(Currency::FromRaw(12346)), "1.2346"},
      {TkcDateTimeValueType::Class(), Variant::FromDate(45366.5), varDate, Variant::FromDate(45366.5),
       "3/15/2024 12:00:00 PM"},
      {TkcLargeIntValueType::Class(), Variant("9000000000"), varInt64, Variant::FromInt64(9000000000LL), "9000000000"},
      {TkcFMTBcdValueType::Class(), Variant("12.50"), varFMTBcd, VarFMTBcdCreate(bcd), "12.5"},
      {TkcFMTBcdValueType::Class(), Variant("0.000001"), varFMTBcd, VarFMTBcdCreate(StrToBcd("0.000001")),
       "1E-6"},  // the general format
      {TkcSQLTimeStampValueType::Class(), VarSQLTimeStampCreate(ts), varDate,
       Variant::FromDate(SQLTimeStampToDateTime(ts)), "3/15/2024 10:30:00 AM"},
      {TkcVariantValueType::Class(), Variant::MakeArray({1, "a"}), varArray | varVariant, Variant::MakeArray({1, "a"}),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->Caption());
    Area a(c.type);
    a.Store(c.in);
    Variant v = a.Load();
    EXPECT_EQ(v.VarType(), c.kind) << VarDebugText(v);
    EXPECT_TRUE(VarSameValue(v, c.out)) << VarDebugText(v);
    EXPECT_EQ(c.type->DefaultText(a.bytes), c.text);
    // The first byte behind the data area must still hold its fill value.
    EXPECT_EQ(a.bytes[c.type->DataSize()], 0xEE) << "wrote past its data area";
  }
}

TEST(ValueTypeCompare, OrdersValuesOfEachType) {
  // The rows with 2147483647 and -1 catch a comparison done by subtraction: the difference is
  // 2147483648, which overflows a 32-bit int and would turn the sign round.
  struct Case {
    TkcValueTypeClass type;
    Variant a, b;
    int sign;
  } cases[] = {
      {TkcIntegerValueType::Class(), 2147483647, -1, 1},
      {TkcIntegerValueType::Class(), -1, 2147483647, -1},
      {TkcSmallintValueType::Class(), -32768, 32767, -1},
      {TkcWordValueType::Class(), 65535, 0, 1},
      {TkcStringValueType::Class(), "B", "a", -1},  // ordinal, not by locale
      {TkcStringValueType::Class(), "ab", "ab", 0},
      {TkcStringValueType::Class(), "ab", "a", 1},
      {TkcStringValueType::Class(), "\xC3\xA9", "z", 1},  // bytes compare unsigned: é after z
      {TkcWideStringValueType::Class(), "Z", "a", -1},
      // UTF-16 code units, not code points: U+FF5E sorts after the surrogates of U+1F600.
      {TkcWideStringValueType::Class(), Variant(u"\uFF5E"), Variant(u"\U0001F600"), 1},
      {TkcBooleanValueType::Class(), false, true, -1},
      {TkcFloatValueType::Class(), 1.5, -2.0, 1},
      {TkcFloatValueType::Class(), std::nan(""), -1e300, -1},  // NaN in a total order
      {TkcFloatValueType::Class(), std::nan(""), std::nan(""), 0},
      {TkcCurrencyValueType::Class(), Currency::FromRaw(-1), Currency::FromRaw(0), -1},
      {TkcDateTimeValueType::Class(), Variant::FromDate(2.0), Variant::FromDate(1.5), 1},
      {TkcLargeIntValueType::Class(), Variant::FromInt64(-5000000000LL), Variant::FromInt64(1), -1},
      {TkcFMTBcdValueType::Class(), "1.50", "1.5", 0},
      {TkcFMTBcdValueType::Class(), "-2", "1", -1},
      {TkcSQLTimeStampValueType::Class(), Variant::FromDate(45366.25), Variant::FromDate(45366.5), -1},
      {TkcVariantValueType::Class(), 1, "x", -1},
      {TkcVariantValueType::Class(), 3, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->Caption() + " " + VarDebugText(c.a) + " vs " + VarDebugText(c.b));
    Area a(c.type), b(c.type);
    a.Store(c.a);
    b.Store(c.b);
    // CompareData may return any magnitude, so only the sign is held to the table.
    EXPECT_EQ(Sign(c.type->CompareData(a.bytes, b.bytes)), c.sign);
  }
}

TEST(ValueTypeStore, ATimeStampOutsideItsYearsIsRefused) {
  TkcValueTypeClass type = TkcSQLTimeStampValueType::Class();
  Area a(type);
  // A good value goes in first, so that each refused store has something it could damage.
  a.Store(Variant::FromDate(45366.5));
  // Dates are days counted from 30 December 1899 and the last day of year 9999 is 2958465, so 3e6
  // lies past it. -1e6 is more than 2700 years before the start, ahead of year 1.
  for (double date : {3e6, 1e9, -1e6}) {
    SCOPED_TRACE(date);
    EXPECT_THROW(a.Store(Variant::FromDate(date)), EVariantTypeCastError);
    EXPECT_EQ(VarCompare(a.Load(), Variant::FromDate(45366.5)), 0);  // the old value stays readable
  }
  // Month 13 and day 40 arrive as separate fields, not as a day number, so this covers another
  // form of input than the loop.
  EXPECT_THROW(a.Store(VarSQLTimeStampCreate(TSQLTimeStamp{2024, 13, 40, 0, 0, 0, 0})), EVariantTypeCastError);
  EXPECT_EQ(VarCompare(a.Load(), Variant::FromDate(45366.5)), 0);
}

TEST(ValueTypeCompare, AMissingHolderSortsFirst) {
  for (TkcValueTypeClass type :
       {TkcStringValueType::Class(), TkcWideStringValueType::Class(), TkcVariantValueType::Class()}) {
    SCOPED_TRACE(type->Caption());
    // The first two areas stay all zero, which for these types means that no holder exists.
    Area missing1(type), missing2(type), stored(type);
    // A stored empty text is still a value: it sorts after a missing one, and only the missing one
    // loads as Null.
    stored.Store("");
    EXPECT_EQ(type->CompareData(missing1.bytes, missing2.bytes), 0);
    EXPECT_LT(type->CompareData(missing1.bytes, stored.bytes), 0);
    EXPECT_GT(type->CompareData(stored.bytes, missing1.bytes), 0);
    EXPECT_TRUE(missing1.Load().IsNull());
  }
}

TEST(ValueTypeString, TextsInPlaceAndOnTheHeapReplaceEachOther) {
  // 11 bytes fit the data area; 12 and more take a heap block. Each store replaces the last.
  const std::string texts[] = {"", "elevenbytes", "twelve bytes", std::string(300, 'x'), "a", ""};
  // Both areas go through the same changes, from in place to the heap, to a larger block and back,
  // so a block left over from an earlier store would show up under a leak checker.
  Area a(TkcStringValueType::Class()), b(TkcStringValueType::Class());
  for (const std::string& t : texts) {
    a.Store(Variant(t));
    EXPECT_EQ(a.Load().AsString(), t);
    // b gets its own copy by way of a variant, so equality has to come from the characters and not
    // from a shared block.
    b.Store(a.Load());
    EXPECT_EQ(TkcStringValueType::Class()->CompareData(a.bytes, b.bytes), 0) << t;
    EXPECT_EQ(a.bytes[TkcStringValueType::Class()->DataSize()], 0xEE) << "wrote past its data area";
  }
  // Both texts have 20 bytes and so take heap blocks of equal length. Only their contents can
  // decide the order.
  a.Store(Variant(std::string(20, 'b')));
  b.Store(Variant(std::string(20, 'a')));
  EXPECT_GT(TkcStringValueType::Class()->CompareData(a.bytes, b.bytes), 0);
}

TEST(ValueTypeTryConvert, AcceptsOrRefusesTypedValues) {
  struct Case {
    TkcValueTypeClass type;
    Variant in;
    bool ok;
    // Compared only when ok is true; the refused rows just repeat their input here.
    Variant out;
  } cases[] = {
      {TkcIntegerValueType::Class(), "12", true, 12},
      {TkcIntegerValueType::Class(), "x", false, "x"},
      {TkcIntegerValueType::Class(), Null(), true, Null()},
      {TkcFloatValueType::Class(), "2.5", true, 2.5},
      {TkcDateTimeValueType::Class(), "nonsense", false, "nonsense"},
      {TkcVariantValueType::Class(), "anything", true, "anything"},
      {TkcFMTBcdValueType::Class(), "x", false, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->Caption() + " " + VarDebugText(c.in));
    // TryConvert changes the variant it is given, so it works on a copy and leaves the table's row
    // as it was.
    Variant v = c.in;
    EXPECT_EQ(c.type->TryConvert(v), c.ok);
    if (c.ok) {
      EXPECT_TRUE(v.EqualsWithType(c.out) || (c.out.IsNull() && v.IsNull())) << VarDebugText(v);
      // Null stays Null in a typed column, and a Variant column takes a value of any kind
      // unchanged, so neither has a fixed kind to check.
      if (!c.in.IsNull() && c.type->VariantKind() != varVariant) {
        EXPECT_EQ(v.VarType(), c.type->VariantKind());
      }
    }
  }
}

TEST(ValueTypeStream, RoundTripsWithTheTypesOwnForm) {
  FormatSettingsScope scope(DefaultFormatSettings());
  // Numbers are written low byte first: raw currency 15000 is 0x3A98, hence 98 3A. Texts start
  // with a four-byte count, in bytes for String and in UTF-16 units for WideString, so "a" has
  // count 1 but two bytes of text. A Float takes ten bytes, the extended format, though it is a
  // double in memory.
  struct Case {
    TkcValueTypeClass type;
    Variant value;
    const char* bytes;  // nullptr: only the size is checked
    int size;
  } cases[] = {
      {TkcStringValueType::Class(), "ab", "02 00 00 00 61 62", 6},
      {TkcWideStringValueType::Class(), "a", "01 00 00 00 61 00", 6},
      {TkcSmallintValueType::Class(), -2, "FE FF", 2},
      {TkcIntegerValueType::Class(), 7, "07 00 00 00", 4},
      {TkcWordValueType::Class(), 65535, "FF FF", 2},
      {TkcBooleanValueType::Class(), true, "01", 1},
      {TkcFloatValueType::Class(), 1.0, "00 00 00 00 00 00 00 80 FF 3F", 10},
      {TkcFloatValueType::Class(), 0.1, nullptr, 10},
      {TkcCurrencyValueType::Class(), Currency::FromRaw(15000), "98 3A 00 00 00 00 00 00", 8},
      {TkcDateTimeValueType::Class(), Variant::FromDate(45366.0), "00 00 00 00 C0 26 E6 40", 8},
      {TkcLargeIntValueType::Class(), Variant::FromInt64(-2), "FE FF FF FF FF FF FF FF", 8},
      {TkcFMTBcdValueType::Class(), "1.5", "06 03 31 2E 35", 5},
      {TkcSQLTimeStampValueType::Class(), Variant::FromDate(45366.0), "11 00 00 00 00 C0 26 E6 40", 9},
      // A variant keeps its integers' kinds: an Integer travels with the 32-bit tag.
      {TkcVariantValueType::Class(), Variant::MakeArray({1, Null()}), "01 02 02 04 01 00 00 00 00", 9},
      {TkcObjectValueType::Class(), 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->Caption());
    Area out(c.type), in(c.type);
    out.Store(c.value);
    TMemoryStream s;
    c.type->StreamOutValue(out.bytes, &s);
    EXPECT_EQ(s.Size(), c.size);
    if (c.bytes) {
      EXPECT_EQ(StorageHex(s), c.bytes);
    }
    s.SetPosition(0);
    c.type->StreamInValue(in.bytes, &s);
    // The reader has to consume exactly what the writer produced, because in a longer stream the
    // next value starts right there.
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_EQ(VarCompare(out.Load(), in.Load()), 0) << VarDebugText(in.Load());
    if (c.type != TkcVariantValueType::Class()) {
      EXPECT_EQ(out.Load().VarType(), in.Load().VarType());
    }
    EXPECT_EQ(in.bytes[c.type->DataSize()], 0xEE) << "read past its data area";
  }
}

TEST(ValueTypeStream, BcdTextTravelsWithADotUnderEitherSeparator) {
  TFormatSettings comma = DefaultFormatSettings();
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  TkcValueTypeClass type = TkcFMTBcdValueType::Class();
  TMemoryStream s;
  {
    // The comma settings hold only inside this block, while the value is written. The bytes must
    // show a dot all the same.
    FormatSettingsScope scope(comma);
    Area a(type);
    a.Store(VarFMTBcdCreate(StrToBcd("-1234.5")));
    type->StreamOutValue(a.bytes, &s);
  }
  EXPECT_EQ(StorageHex(s), "06 07 2D 31 32 33 34 2E 35");  // "-1234.5"
  // The same bytes are read under both settings. With the comma settings the dot is the thousand
  // separator, so a reader that followed the settings would misread "-1234.5".
  for (const TFormatSettings& settings : {comma, DefaultFormatSettings()}) {
    FormatSettingsScope scope(settings);
    Area a(type);
    s.SetPosition(0);
    type->StreamInValue(a.bytes, &s);
    EXPECT_EQ(BcdCompare(VarToBcd(a.Load()), StrToBcd("-1234.5")), 0);
  }
  // Streams written by older builds used the writer's separator.
  FormatSettingsScope scope(DefaultFormatSettings());
  // Here the text is "1,5" while the current separator is a dot, so the reader has to accept a
  // comma whatever the settings say.
  StorageSetBytes(s, {0x06, 0x03, '1', ',', '5'});
  Area a(type);
  type->StreamInValue(a.bytes, &s);
  EXPECT_EQ(type->DefaultText(a.bytes), "1.5");
}

TEST(ValueTypeText, DisplayTextsAreKeptInHolders) {
  TkcValueTypeClass type = TkcIntegerValueType::Class();
  // A holder for a display text has four bytes, and zeros mean no text, which reads as empty.
  // Longer texts have to live elsewhere, so a holder must be released by hand.
  alignas(8) std::uint8_t text[4] = {};
  EXPECT_EQ(type->LoadText(text), "");
  std::string longText(100, 'x');
  for (const std::string& t : {std::string("short"), longText, std::string("")}) {
    // Each store replaces the last without a release in between, so StoreText itself has to free
    // the previous text.
    type->StoreText(text, t);
    EXPECT_EQ(type->LoadText(text), t);
    TMemoryStream s;
    type->StreamOutText(text, &s);
    // A four-byte length and then the bytes: 9 for "short", 104 for the long text and 4 for the
    // empty one.
    EXPECT_EQ(s.Size(), 4 + static_cast<std::int64_t>(t.size()));
    alignas(8) std::uint8_t back[4] = {};
    s.SetPosition(0);
    type->StreamInText(back, &s);
    EXPECT_EQ(type->LoadText(back), t);
    type->ReleaseText(back);
  }
  type->ReleaseText(text);
  // Releasing also resets the holder, so it can be read again and gives an empty text.
  EXPECT_EQ(type->LoadText(text), "");
}

// Counts its own destructions in a counter outside the object, so a missed free and a double free
// both show as a wrong number. The counter has to outlive every object that points to it.
class Owned : public TObject {
public:
  explicit Owned(int* freed) : fFreed(freed) {}
  ~Owned() override { ++*fFreed; }
  int* fFreed;
};

TEST(ValueTypeObject, OwnsItsObjects) {
  int freed = 0;
  TkcValueTypeClass type = TkcObjectValueType::Class();
  {
    Area a(type);
    auto* object = new Owned(&freed);
    // From here the area owns the object. The loads below only give its value back and take no
    // ownership, however often they are called.
    a.Store(TkcObjectValueType::ObjectToValue(object));
    EXPECT_EQ(a.Load().VarType(), varInteger);
    EXPECT_EQ(TkcObjectValueType::ValueToObject(a.Load()), object);
    Area b(type);
    b.Store(Variant::FromObject(new Owned(&freed)));  // handed over as an object variant
    EXPECT_NE(TkcObjectValueType::ValueToObject(b.Load()), nullptr);
  }
  // Both areas have ended by now, and each has freed its object exactly once.
  EXPECT_EQ(freed, 2);
  // Null and 0 both stand for no object.
  EXPECT_EQ(TkcObjectValueType::ValueToObject(Null()), nullptr);
  EXPECT_EQ(TkcObjectValueType::ValueToObject(0), nullptr);
}

// Deleting a list of records frees what their values own (objects, texts, kept display texts)
// and only theirs, though plain numbers beside them need nothing freed.
TEST(ValueTypeObject, DeletedRecordsFreeTheirObjectsAndKeepTheOthers) {
  // Declared outside the block because the storage still frees objects, and so counts, when it is
  // destroyed.
  int freed = 0;
  {
    TkcDataStorage s;
    TkcValueDef* number = s.ValueDefs()->AddColumn(TkcIntegerValueType::Class(), true, false, nullptr);
    TkcValueDef* object = s.ValueDefs()->AddColumn(TkcObjectValueType::Class(), true, false, nullptr);
    TkcValueDef* text = s.ValueDefs()->AddColumn(TkcStringValueType::Class(), true, false, nullptr);
    // The kept display text makes this column the special case: its integers own nothing, yet its
    // records still have a text to free.
    number->SetKeepsDisplayText(true);
    EXPECT_FALSE(TkcIntegerValueType::Class()->OwnsData());
    EXPECT_TRUE(TkcObjectValueType::Class()->OwnsData());
    s.SetRecordCount(4);
    for (int r = 0; r < 4; ++r) {
      s.SetValue(r, number, Variant(r));
      s.SetDisplayText(r, number, std::string(40, static_cast<char>('a' + r)));
      s.SetValue(r, object, TkcObjectValueType::ObjectToValue(new Owned(&freed)));
      s.SetValue(r, text, Variant(std::string(30, static_cast<char>('A' + r))));
    }
    // Both indexes refer to the records as they were before the call, so records 1 and 3 remain.
    // Removing 0 first and then taking 2 afresh would delete the old record 3 instead.
    s.DeleteRecords({0, 2});
    // The two objects are freed by the deletion itself, not later with the storage.
    EXPECT_EQ(freed, 2);
    ASSERT_EQ(s.RecordCount(), 2);
    for (int r = 0; r < 2; ++r) {
      // Record r is now the old record 2 * r + 1, so the numbers are 1 and 3, the display texts
      // are made of 'b' and 'd', and the stored texts of 'B' and 'D'.
      EXPECT_EQ(s.GetValue(r, number).AsInteger(), 2 * r + 1);
      EXPECT_EQ(s.GetDisplayText(r, number), std::string(40, static_cast<char>('b' + 2 * r)));
      EXPECT_NE(TkcObjectValueType::ValueToObject(s.GetValue(r, object)), nullptr);
      EXPECT_EQ(s.GetValue(r, text).AsString(), std::string(30, static_cast<char>('B' + 2 * r)));
    }
  }
  // Destroying the storage frees the two remaining objects, and the deleted ones are not freed
  // again.
  EXPECT_EQ(freed, 4);
}

}  // namespace
