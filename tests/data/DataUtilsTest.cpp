// Locale helpers, variant ordering, the stream primitives and variant stream, the reusing
// collection and the lookup list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "data/DataTestSupport.h"
#include "data/kcDataUtils.h"

namespace {

// ---- Locale helpers ---------------------------------------------------------------------------

TEST(DataUtils, CurrencyDisplayFormat) {
  // Positions 0 to 3 put the symbol before, after, before with a space and after with a space; 7
  // lies outside that range and leaves the symbol out. A point or comma inside the symbol is
  // quoted, as it would otherwise be read as part of the number pattern: "kr." becomes kr'.'. With
  // no decimals the point stays, "$,0.".
  struct Case {
    const char* symbol;
    int decimals;
    int position;
    const char* expected;
  } cases[] = {
      {"$", 2, 0, "$,0.00"},      {"$", 2, 1, ",0.00$"}, {"$", 2, 2, "$ ,0.00"}, {"kr.", 2, 3, ",0.00 kr'.'"},
      {"a,b", 1, 0, "a','b,0.0"}, {"", 2, 0, ",0.00"},   {"$", 0, 0, "$,0."},    {"$", 2, 7, ",0.00"},
  };
  for (const Case& c : cases) {
    // FormatSettings is global state, so each case makes its changes under a scope object of its
    // own, constructed before the first assignment.
    FormatSettingsScope scope;
    FormatSettings.CurrencyString = c.symbol;
    FormatSettings.CurrencyDecimals = c.decimals;
    FormatSettings.CurrencyFormat = c.position;
    EXPECT_EQ(CurrencyDisplayFormat(), c.expected) << c.symbol << " " << c.position;
  }
}

TEST(DataUtils, DateAndTimeParts) {
  // 45366.75 is 2024-03-15 at 18:00: whole days before the point, the fraction of a day after it.
  // Quarters are exact in binary, so plain equality needs no tolerance.
  EXPECT_EQ(DatePart(45366.75), 45366.0);
  EXPECT_EQ(TimePart(45366.75), 0.75);
  // Truncation is toward zero before 1899-12-30.
  EXPECT_EQ(DatePart(-1.25), -1.0);
  // The two parts add up to the input, -1 + -0.25 = -1.25. Rounding down instead would split it
  // into -2 and 0.75.
  EXPECT_EQ(TimePart(-1.25), -0.25);
}

// The setting counts from Monday = 0, the helper from Sunday = 0, so 0 gives 1 and 6 wraps round
// to 0. The week start is the nearest such day on or before the given date.
TEST(DataUtils, WeekStartFollowsTheLocaleFirstDay) {
  FormatSettingsScope scope;
  FormatSettings.FirstDayOfWeek = 0;  // Monday
  EXPECT_EQ(LocaleFirstWeekDay(), 1);
  TDateTime sunday = EncodeDate(2024, 3, 17);
  // A Sunday closes a week that begins on Monday, so this goes back six days and not one day
  // forward.
  EXPECT_EQ(WeekStartOf(sunday), EncodeDate(2024, 3, 11));
  // The time of day (15:00) is dropped, and the first day of the week is its own start.
  EXPECT_EQ(WeekStartOf(EncodeDate(2024, 3, 11) + 15.0 / 24), EncodeDate(2024, 3, 11));
  FormatSettings.FirstDayOfWeek = 6;  // Sunday
  EXPECT_EQ(LocaleFirstWeekDay(), 0);
  EXPECT_EQ(WeekStartOf(EncodeDate(2024, 3, 16)), EncodeDate(2024, 3, 10));  // a Saturday
  EXPECT_EQ(WeekStartOf(sunday), sunday);
  FormatSettings.FirstDayOfWeek = 2;  // Wednesday; Monday the 11th is before it
  // The Wednesday of the same calendar week would be the 13th, after the date. The result has to
  // wrap back five days, to the 6th.
  EXPECT_EQ(WeekStartOf(EncodeDate(2024, 3, 11)), EncodeDate(2024, 3, 6));
}

// The last argument allows the pattern to match just the beginning of the text. An empty pattern
// is no prefix of "x", even then; it matches an empty text.
TEST(DataUtils, MatchTextCaseInsensitive) {
  EXPECT_TRUE(MatchTextCaseInsensitive("Hello", "he", true));
  EXPECT_FALSE(MatchTextCaseInsensitive("Hello", "he", false));
  EXPECT_TRUE(MatchTextCaseInsensitive("Hello", "HELLO", false));
  EXPECT_TRUE(MatchTextCaseInsensitive("", "", true));
  EXPECT_FALSE(MatchTextCaseInsensitive("x", "", true));
  // A pattern longer than the text fails, although the text is a prefix of the pattern.
  EXPECT_FALSE(MatchTextCaseInsensitive("He", "hello", true));
  EXPECT_TRUE(MatchTextCaseInsensitive("Ärger", "äR", true));  // non-ASCII letters too
}

// ---- Variant ordering -------------------------------------------------------------------------

TEST(CompareVariants, ScalarsAcrossKinds) {
  // Null sorts below 0 and below Unassigned. Numbers of different kinds compare by value: the raw
  // currency 15000 has four implied decimals, so it equals 1.5. Two NaNs count as equal, unlike
  // with the == operator, which keeps them together in a sorted list.
  struct Case {
    Variant a, b;
    int sign;
  } cases[] = {
      {Null(), Null(), 0},
      {Null(), Variant(0), -1},
      {Variant(0), Null(), 1},
      {Null(), Unassigned(), -1},
      {Variant(1), Variant(2), -1},
      {Variant(2), Variant(1), 1},
      {Variant(2), Variant(2.0), 0},
      {Variant("abc"), Variant("abd"), -1},
      {Variant("b"), Variant("A"), 1},  // ordinal, case-sensitive
      {Variant("10"), Variant(9), 1},   // text read as a number
      {Variant(Currency::FromRaw(15000)), Variant(1.5), 0},
      {Variant::FromDate(2), Variant::FromDate(1), 1},
      {Variant(u"x"), Variant("x"), 0},
      {Variant(std::nan("")), Variant(std::nan("")), 0},
  };
  for (const Case& c : cases) {
    int r = CompareVariants(c.a, c.b);
    // The size of the result carries no promise here, so it is reduced to -1, 0 or 1 first: for r
    // = 2 this gives 1 - 0 = 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << VarDebugText(c.a) << " vs " << VarDebugText(c.b);
  }
}

// Text that cannot be read as a number or date gives -1 whichever side it is on, and no exception.
// A caller therefore cannot get the result for (b, a) by negating the one for (a, b).
TEST(CompareVariants, UncomparablePairsAreSmallerInBothOrders) {
  EXPECT_EQ(CompareVariants(Variant("abc"), Variant(1)), -1);
  EXPECT_EQ(CompareVariants(Variant(1), Variant("abc")), -1);
  EXPECT_EQ(CompareVariants(Variant("x"), Variant::FromDate(1)), -1);
  EXPECT_EQ(CompareVariants(Variant::FromDate(1), Variant("x")), -1);
}

TEST(CompareVariants, Arrays) {
  Variant three = Variant::MakeArray({1, 2, 3});
  Variant one = Variant::MakeArray({Variant(1)});
  // With different lengths the result is the difference of the counts, 3 - 1 = 2, and -2 the other
  // way round.
  EXPECT_EQ(CompareVariants(three, one), 2);
  EXPECT_EQ(CompareVariants(one, three), -2);
  EXPECT_LT(CompareVariants(Variant::MakeArray({1, 2}), Variant::MakeArray({1, 3})), 0);
  EXPECT_EQ(CompareVariants(Variant::MakeArray({1, Null()}), Variant::MakeArray({1, Null()})), 0);
  // An array ranks above a scalar and above Null, whatever it holds; here its first element, 1, is
  // less than 5.
  EXPECT_EQ(CompareVariants(three, Variant(5)), 1);
  EXPECT_EQ(CompareVariants(Variant(5), three), -1);
  EXPECT_EQ(CompareVariants(three, Null()), 1);
  // Elements that are arrays are compared in the same way, level by level: the leading 1 and 2 are
  // equal, so 3 against 4 decides.
  Variant nested1 = Variant::MakeArray({1, Variant::MakeArray({2, 3})});
  Variant nested2 = Variant::MakeArray({1, Variant::MakeArray({2, 4})});
  EXPECT_LT(CompareVariants(nested1, nested2), 0);
}

TEST(CompareVariants, EqualityAndTests) {
  // A Boolean equals the text of its value but no number, neither 1 nor the -1 that variants
  // traditionally use for True. Null and an array holding 1 are unequal to it as well.
  EXPECT_TRUE(VariantsEqual(Variant(true), Variant("True")));
  EXPECT_FALSE(VariantsEqual(Variant(true), Variant(1)));
  EXPECT_FALSE(VariantsEqual(Variant(true), Variant(-1)));
  EXPECT_FALSE(VariantsEqual(Variant(true), Null()));
  EXPECT_TRUE(VariantsEqual(Null(), Null()));
  EXPECT_FALSE(VariantsEqual(Variant(true), Variant::MakeArray({Variant(1)})));
  EXPECT_TRUE(VariantsEqual(Variant(1), Variant(1.0)));
  EXPECT_TRUE(VariantsSame(Variant(true), Variant(true)));

  // Soft null covers Null and empty text of both string kinds. A single space is text, and
  // Unassigned and 0 do not count either.
  struct SoftNull {
    Variant v;
    bool expected;
  } soft[] = {{Null(), true},        {Variant(""), true},   {Variant(u""), true},
              {Variant(" "), false}, {Unassigned(), false}, {Variant(0), false}};
  for (const SoftNull& s : soft) EXPECT_EQ(IsSoftNullVariant(s.v), s.expected) << VarDebugText(s.v);

  EXPECT_TRUE(IsDateVarType(varDate));
  EXPECT_TRUE(IsDateVarType(varSQLTimeStamp));
  EXPECT_FALSE(IsDateVarType(varDouble));
  EXPECT_TRUE(IsDateVariant(Variant::FromDate(1)));
  // Decimal kinds count as numbers. A Boolean does not, nor does text that merely looks like a
  // number, as the test goes by the kind and not by what could be converted.
  EXPECT_TRUE(IsNumericVariant(Variant(IntegerToBcd(5))));
  EXPECT_TRUE(IsNumericVariant(Variant(Currency(1))));
  EXPECT_FALSE(IsNumericVariant(Variant(true)));
  EXPECT_FALSE(IsNumericVariant(Variant("5")));
  EXPECT_TRUE(IsCurrencyVarType(varCurrency));
  // The BCD kind is treated as currency too, while a double is not.
  EXPECT_TRUE(IsCurrencyVarType(varFMTBcd));
  EXPECT_FALSE(IsCurrencyVarType(varDouble));
}

TEST(CompareVariants, SmallArrays) {
  Variant a = CreateSingleVariantArray("a");
  AppendVariantArrayItem(a, "b");
  EXPECT_EQ(CompareVariants(a, Variant::MakeArray({"a", "b"})), 0);
  EXPECT_EQ(CompareVariants(CreateVariantPair(1, Null()), Variant::MakeArray({1, Null()})), 0);
  // Appending to an unassigned variant turns it into an array of one element, so a caller can
  // collect values without creating the array first.
  Variant none;
  AppendVariantArrayItem(none, 7);
  EXPECT_EQ(CompareVariants(none, Variant::MakeArray({Variant(7)})), 0);
}

// ---- Stream primitives and the variant stream --------------------------------------------------

TEST(VariantStream, GoldenBytesPerKind) {
  // 255 is the longest length that fits the single length byte of the short text form; 256 is the
  // first that needs the long form.
  String s255(255, 'x'), s256(256, 'y');
  // The first byte is the tag, and numbers follow with the low byte first. Integers take the
  // smallest signed size that holds them: 127 one byte, 128 two, 40000 four, and the unsigned 200
  // two because a signed byte ends at 127. An int64 or a word is written as text. An array is tag
  // 1, its count as a tagged integer of its own, then the elements. A double is widened to a
  // ten-byte extended, whose leading mantissa bit is explicit: 1.0 ends in 80 FF 3F.
  struct Case {
    const char* name;
    Variant value;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"Null", Null(), {0x00}},
      {"Empty", Unassigned(), {0x0D}},
      {"127", Variant(127), {0x02, 0x7F}},
      {"-128", Variant(-128), {0x02, 0x80}},
      {"128", Variant(128), {0x03, 0x80, 0x00}},
      {"-129", Variant(-129), {0x03, 0x7F, 0xFF}},
      {"40000", Variant(40000), {0x04, 0x40, 0x9C, 0x00, 0x00}},
      {"uint8 200", Variant(std::uint8_t(200)), {0x03, 0xC8, 0x00}},
      {"[1, Null]", Variant::MakeArray({1, Null()}), {0x01, 0x02, 0x02, 0x02, 0x01, 0x00}},
      {"empty text", Variant(""), {0x06, 0x00}},
      {"empty wide", Variant(u""), {0x12, 0x00, 0x00, 0x00, 0x00}},
      {"wide ab", Variant(u"ab"), {0x12, 0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00}},
      {"double 1", Variant(1.0), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {"single 1", Variant(1.0f), {0x0F, 0x00, 0x00, 0x80, 0x3F}},
      {"currency 1.5", Variant(Currency::FromRaw(15000)), {0x10, 0x98, 0x3A, 0, 0, 0, 0, 0, 0}},
      {"date", Variant::FromDate(45366), {0x11, 0, 0, 0, 0, 0xC0, 0x26, 0xE6, 0x40}},
      {"False", Variant(false), {0x08}},
      {"True", Variant(true), {0x09}},
      {"int64 5", Variant::FromInt64(5), {0x06, 0x01, '5'}},
      {"word 7", Variant(std::uint16_t(7)), {0x06, 0x01, '7'}},
      {"ts", Variant(DateTimeToSQLTimeStamp(45366)), {0x11, 0, 0, 0, 0, 0xC0, 0x26, 0xE6, 0x40}},
  };
  for (const Case& c : cases) {
    TMemoryStream ms;
    StreamWriteVariant(&ms, c.value);
    // Comparing the whole stream also catches extra bytes after the value.
    EXPECT_EQ(StreamBytes(ms), c.bytes) << c.name;
  }
  TMemoryStream ms255, ms256;
  StreamWriteVariant(&ms255, Variant(s255));
  StreamWriteVariant(&ms256, Variant(s256));
  auto b255 = StreamBytes(ms255), b256 = StreamBytes(ms256);
  // One tag byte, one length byte and 255 characters make 257.
  ASSERT_EQ(b255.size(), 257u);
  EXPECT_EQ(b255[0], 0x06);
  EXPECT_EQ(b255[1], 0xFF);
  // The long form has a four-byte length: 1 + 4 + 256 = 261. The bytes 00 01 00 00 are 256 with
  // the low byte first.
  ASSERT_EQ(b256.size(), 261u);
  EXPECT_EQ(std::vector<std::uint8_t>(b256.begin(), b256.begin() + 5),
            (std::vector<std::uint8_t>{0x0C, 0x00, 0x01, 0x00, 0x00}));
}

TEST(VariantStream, ReadsBackWithTheKindsOfTheTags) {
  // The stream keeps the value but not always its kind. An integer 5 comes back as the one-byte
  // kind, a word or an unsigned 4000000000 as text, and a timestamp as a date. The middle column
  // is the kind that the tag stands for.
  struct Case {
    Variant written;
    TVarType kind;
    Variant expected;
  } cases[] = {
      {Variant(5), varShortInt, Variant(5)},
      {Variant(300), varSmallint, Variant(300)},
      {Variant(70000), varInteger, Variant(70000)},
      {Variant::FromInt64(5), varString, Variant("5")},
      {Variant(std::uint16_t(7)), varString, Variant("7")},
      {Variant(4000000000u), varString, Variant("4000000000")},
      {Variant(DateTimeToSQLTimeStamp(45366.5)), varDate, Variant::FromDate(45366.5)},
      {Variant(Currency::FromRaw(-12345)), varCurrency, Variant(Currency::FromRaw(-12345))},
      {Variant(u"wide ä"), varOleStr, Variant(u"wide ä")},
      {Variant(String(300, 'z')), varString, Variant(String(300, 'z'))},
      {Variant(true), varBoolean, Variant(true)},
      {Unassigned(), varEmpty, Unassigned()},
      {Variant(2.5f), varSingle, Variant(2.5f)},
  };
  for (const Case& c : cases) {
    TMemoryStream ms;
    StreamWriteVariant(&ms, c.written);
    ms.SetPosition(0);
    Variant back = StreamReadVariant(&ms);
    EXPECT_EQ(back.VarType(), c.kind) << VarDebugText(c.written);
    // The expected value is converted to that kind first, since EqualsWithType compares the kind
    // along with the value.
    EXPECT_TRUE(back.EqualsWithType(c.expected.AsType(c.kind))) << VarDebugText(back);
    // The reader must use up exactly the bytes written, or the next value in a longer stream would
    // start in the wrong place.
    EXPECT_EQ(ms.Remaining(), 0);
  }
}

TEST(VariantStream, DoublesRoundTripBitExactly) {
  // The values travel as ten-byte extendeds, which have a wider mantissa and exponent, so no bit
  // may be lost. The list covers the edges of the format: both zeros, the smallest subnormal
  // (5e-324), the smallest normal number, infinity and the largest magnitude.
  double values[] = {0.0,
                     -0.0,
                     1.0 / 3,
                     -1e308,
                     5e-324,
                     2.2250738585072014e-308,
                     123456.789,
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::max()};
  for (double d : values) {
    TMemoryStream ms;
    StreamWriteVariant(&ms, Variant(d));
    ms.SetPosition(0);
    double back = StreamReadVariant(&ms).AsDouble();
    // The bits are compared because == would accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
  }
}

TEST(VariantStream, BcdTravelsWithAPointWhateverTheLocale) {
  FormatSettingsScope scope;
  // The comma is needed to parse "1,5", yet the stream holds "1.5". Text written under one locale
  // can thus be read under another.
  FormatSettings.DecimalSeparator = ",";
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd("1,5", bcd));
  TMemoryStream ms;
  StreamWriteVariant(&ms, Variant(bcd));
  EXPECT_EQ(StreamBytes(ms), (std::vector<std::uint8_t>{0x06, 0x03, '1', '.', '5'}));
}

TEST(VariantStream, ArraysNestAndRoundTrip) {
  // The empty inner array is followed by 2.5, so a reader that mishandled a count of zero would
  // misread what comes next.
  Variant v = Variant::MakeArray({1, Variant::MakeArray({"a", Null()}), Variant::MakeArray({}), 2.5});
  TMemoryStream ms;
  StreamWriteVariant(&ms, v);
  ms.SetPosition(0);
  // Comparing by value is deliberate: the integer 1 returns in the one-byte kind, which a
  // comparison of kinds would reject.
  EXPECT_EQ(CompareVariants(StreamReadVariant(&ms), v), 0);
}

TEST(VariantStream, HostileInputFailsCleanly) {
  // The cases cover tags without a meaning, values that end early, and lengths or counts that are
  // negative or exceed the data. The wide length 0x40000000 is a case of its own: at two bytes per
  // character it needs 0x80000000 bytes, which overflows a signed 32-bit size. The array count
  // must itself be an integer variant, so a text "\0" in its place is refused.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"tag 7", {0x07}},
      {"tag 10", {0x0A}},
      {"tag 11", {0x0B}},
      {"tag 14", {0x0E}},
      {"tag 19", {0x13}},
      {"tag 255", {0xFF}},
      {"empty stream", {}},
      {"short int32", {0x04, 0x01, 0x02}},
      {"short string", {0x06, 0x05, 'a', 'b'}},
      {"negative long string", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"huge long string", {0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
      {"huge wide string", {0x12, 0x00, 0x00, 0x00, 0x40}},
      {"negative array count", {0x01, 0x02, 0xFF}},
      {"huge array count", {0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}},
      {"array count tag not integer", {0x01, 0x06, 0x01, 0x00}},
      {"array cut short", {0x01, 0x02, 0x03, 0x02, 0x01}},
      {"short extended", {0x05, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto ms = MemoryStreamOf(c.bytes);
    try {
      StreamReadVariant(ms.get());
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EReadError& e) {
      // An exception of another type is not caught here and fails the test, so an allocation error
      // caused by a huge length would show up.
      EXPECT_STREQ(e.what(), "Stream read error") << c.name;
    }
  }
  // Deep nesting is refused instead of exhausting the stack.
  std::vector<std::uint8_t> deep;
  // The three bytes 01 02 01 open an array of one element, and that element is the next array.
  // With the closing Null the stream is well formed, so the depth of 100,000 levels is the sole
  // reason to refuse it.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x01, 0x02, 0x01});
  deep.push_back(0x00);
  auto ms = MemoryStreamOf(deep);
  EXPECT_THROW(StreamReadVariant(ms.get()), EReadError);
}

TEST(VariantStream, ValuesWithoutTextFailToWrite) {
  // An object reference has no text form to fall back on. The integer just supplies an address.
  int object = 0;
  TMemoryStream ms;
  try {
    StreamWriteVariant(&ms, Variant::FromObject(&object));
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST(StreamPrimitives, GoldenBytesAndRoundTrip) {
  // Everything goes into one stream, so a primitive with the wrong width shifts what follows and
  // shows in both directions.
  TMemoryStream ms;
  StreamWriteByte(&ms, 0xAB);
  StreamWriteBoolean(&ms, true);
  StreamWriteSmallInt(&ms, -2);
  StreamWriteWord(&ms, 0xFFFE);
  StreamWriteInteger(&ms, -1);
  StreamWriteLargeInt(&ms, 0x0102030405060708LL);
  StreamWriteCurrency(&ms, Currency::FromRaw(15000));
  StreamWriteDateTime(&ms, 1.0);
  StreamWriteExtended(&ms, 1.0);
  StreamWriteString(&ms, "ab");
  StreamWriteWideString(&ms, u"c");
  // These strings have a four-byte length even when short, unlike texts in the variant stream. The
  // wide length counts characters, not bytes: "c" has length 1 and takes two bytes. The small
  // integer -2 and the word 0xFFFE give the same two bytes, FE FF.
  std::vector<std::uint8_t> expected = {
      0xAB, 0x01, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x98,
      0x3A, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0xF0, 0x3F, 0,    0,    0,    0,
      0,    0,    0,    0x80, 0xFF, 0x3F, 0x02, 0,    0,    0,    'a',  'b',  0x01, 0,    0,    0,    'c',  0};
  EXPECT_EQ(StreamBytes(ms), expected);
  ms.SetPosition(0);
  EXPECT_EQ(StreamReadByte(&ms), 0xAB);
  EXPECT_TRUE(StreamReadBoolean(&ms));
  EXPECT_EQ(StreamReadSmallInt(&ms), -2);
  EXPECT_EQ(StreamReadWord(&ms), 0xFFFE);
  EXPECT_EQ(StreamReadInteger(&ms), -1);
  EXPECT_EQ(StreamReadLargeInt(&ms), 0x0102030405060708LL);
  EXPECT_EQ(StreamReadCurrency(&ms), Currency::FromRaw(15000));
  EXPECT_EQ(StreamReadDateTime(&ms), 1.0);
  EXPECT_EQ(StreamReadExtended(&ms), 1.0);
  EXPECT_EQ(StreamReadString(&ms), "ab");
  EXPECT_EQ(StreamReadWideString(&ms), u"c");
  // The reads above used up the stream, so one more byte is an error and not a zero.
  EXPECT_THROW(StreamReadByte(&ms), EReadError);

  // Writing gives 1 for true, but reading also accepts 2 as true.
  auto bools = MemoryStreamOf({0x00, 0x02});
  EXPECT_FALSE(StreamReadBoolean(bools.get()));
  EXPECT_TRUE(StreamReadBoolean(bools.get()));

  TMemoryStream rw;
  TkcWriter writer(&rw);
  writer.WriteInteger(7);
  writer.WriteString("xy");
  // Writer and reader work on the position of the stream they were given, so rewinding the stream
  // is enough to read back.
  rw.SetPosition(0);
  TkcReader reader(&rw);
  EXPECT_EQ(reader.ReadInteger(), 7);
  EXPECT_EQ(reader.ReadString(), "xy");
}

// ---- TkcCollection ----------------------------------------------------------------------------

class TTestCollectionItem : public TCollectionItem {
  VT_CLASS(TTestCollectionItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  int Value = 0;
  void Assign(TPersistent* Source) override {
    // The cast gives null for a source of another class or a null source, and the base class then
    // decides how to fail.
    if (auto* s = dynamic_cast<TTestCollectionItem*>(Source))
      Value = s->Value;
    else
      TCollectionItem::Assign(Source);
  }
};

class TCountingCollection : public TkcCollection {
  VT_CLASS(TCountingCollection, TkcCollection)
public:
  using TkcCollection::TkcCollection;
  int Updates = 0;

protected:
  // The argument is ignored: a notice counts once, whichever item it names.
  void Update(TCollectionItem*) override { ++Updates; }
};

TEST(DataUtils, CollectionAssignReusesItems) {
  TCountingCollection target(TTestCollectionItem::StaticClass());
  TkcCollection source(TTestCollectionItem::StaticClass());
  for (int i = 0; i < 5; ++i) static_cast<TTestCollectionItem*>(target.Add())->Value = i;
  for (int i = 0; i < 3; ++i) static_cast<TTestCollectionItem*>(source.Add())->Value = 10 + i;
  // Keeping the address lets the test tell a reused item from a new one with the same value.
  TCollectionItem* first = target.Items(0);
  // Adding the five items above has already raised the counter.
  target.Updates = 0;
  target.Assign(&source);
  ASSERT_EQ(target.Count(), 3);
  EXPECT_EQ(target.Items(0), first);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TTestCollectionItem*>(target.Items(i))->Value, 10 + i);
  // The assignment overwrites three items and drops two, yet it reports one change for the whole.
  EXPECT_EQ(target.Updates, 1);

  // Growing adds items; two empty collections are left alone.
  TkcCollection bigger(TTestCollectionItem::StaticClass());
  bigger.Assign(&source);
  EXPECT_EQ(bigger.Count(), 3);
  TCountingCollection empty1(TTestCollectionItem::StaticClass());
  TkcCollection empty2(TTestCollectionItem::StaticClass());
  empty1.Assign(&empty2);
  EXPECT_EQ(empty1.Updates, 0);

  TStringList notACollection;
  // A source that is no collection ends in the conversion error of the base Assign.
  EXPECT_THROW(target.Assign(&notACollection), EConvertError);
}

TEST(DataUtils, DataBindingDefaults) {
  // The object is created through its class reference, and the smart pointer takes ownership of
  // the result.
  TkcCustomDataBindingClass cls = TkcCustomDataBinding::StaticClass();
  std::unique_ptr<TkcCustomDataBinding> binding(cls.Create(nullptr, nullptr));
  EXPECT_TRUE(binding->CanModify());
  binding->SetReadOnly(true);
  EXPECT_FALSE(binding->CanModifyByKey());
  // Without a stored value the binding answers Null, not the Unassigned it was given.
  EXPECT_TRUE(binding->GetStoredValue(Unassigned(), false).IsNull());
  TObject* seen = nullptr;
  binding->OnHandlerB = [&](TObject* s) { seen = s; };
  binding->NotifyHandlerA(binding.get());  // unassigned: nothing happens
  binding->NotifyHandlerB(binding.get());
  EXPECT_EQ(seen, binding.get());
}

// ---- TkcLookupList ----------------------------------------------------------------------------

TEST(LookupList, SortedInsertAndFind) {
  TkcLookupList list;
  // On a miss, Find sets the index to the place where the key belongs, which is 0 in an empty
  // list.
  int index = -1;
  EXPECT_FALSE(list.Find(5, index));
  EXPECT_EQ(index, 0);
  // The keys arrive unsorted and go to positions 0, 0 and 1. The list stays sorted because Insert
  // is given the index from Find, and a later Find relies on that order.
  for (int key : {5, 1, 3}) {
    ASSERT_FALSE(list.Find(key, index));
    list.Insert(index, key, "k" + IntToStr(key));
  }
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0).DisplayText, "k1");
  EXPECT_EQ(list.GetItem(2).DisplayText, "k5");
  EXPECT_FALSE(list.Find(4, index));
  // In 1, 3, 5 the missing 4 belongs before the 5, at index 2.
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(list.Find(3, index));
  EXPECT_EQ(index, 1);
  ASSERT_FALSE(list.Find(Null(), index));
  // Null sorts below the numbers, so its place is at the front.
  EXPECT_EQ(index, 0);
  list.Insert(index, Null(), "none");
  EXPECT_TRUE(list.Find(Null(), index));
  EXPECT_EQ(index, 0);
  // The list has four entries by now, so position 9 is past the end.
  EXPECT_THROW(list.Insert(9, 1, ""), EListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
