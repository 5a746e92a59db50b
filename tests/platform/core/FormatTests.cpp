#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <tuple>

#include "platform/core/Classes.h"
#include "platform/core/FMTBcd.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"
#include "tests/platform/core/LocaleEnvironment.h"

namespace {

TFormatSettings German() {
  TFormatSettings s;
  s.DecimalSeparator = ",";
  s.ThousandSeparator = ".";
  s.DateSeparator = '.';
  s.ShortDateFormat = "dd.MM.yyyy";
  s.LongTimeFormat = "hh:nn:ss";
  s.CurrencyString = "EUR";
  s.CurrencyFormat = 3;
  s.NegCurrFormat = 8;
  return s;
}

}  // namespace

TEST(FormatFloat, Table) {
  FormatSettingsScope scope(DefaultFormatSettings());
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"0.00", 1234.5, "1234.50"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"0.##", 1.5, "1.5"},
      {"0.##", 2.0, "2"},
      {"#.##", 0.5, ".5"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"0.00", 0.125, "0.13"},   // halves away from zero on the decimal digits
      {"0.00", 1.005, "1.00"},   // 1.005 is just below the half
      {"0.00", -0.001, "0.00"},  // shows as zero: no sign
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E-00", 1234.5, "1.23E03"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"\"$\"#,##0.00", 12.3, "$12.30"},
      {"0.00 'kg'", 3, "3.00 kg"},
      {"0.00;(0.00)", -5.5, "(5.50)"},  // the negative section shows the magnitude
      {"0.00;(0.00)", 5.5, "5.50"},
      {"0.00;;'zero'", 0, "zero"},
      {"0.00;-0.00;'zero'", 0.001, "zero"},  // rounds to zero in the positive section
      {"0.00;;'zero'", -2, "-2.00"},         // empty negative section: the positive one with a sign
      {"###,###,###,###.0#", 1234.5, "1,234.5"},
      {"###,###,###,###.0#", 0, ".0"},
      {"", 1.5, "1.5"},
      // Placeholders after the exponent are its digits; more integer placeholders than
      // significant digits show zeros.
      {"0.00E-##", 1234.5, "1.23E3"},
      {"0.00E+#0", 0.000123, "1.23E-4"},
      {"E-#", 5, "E0"},
      {"0000000000000000000E+0", 1.5, "1500000000000000000E-18"},
      {"0000000000000000000.00E+0", 2, "2000000000000000000.00E-18"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
  EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, German()), "1.234,50");
}

// Past 18 integer digits a double has no digits left to show: the number goes in its general
// form where the section's placeholders are, its texts around it; a BCD keeps every digit.
TEST(FormatFloat, HugeDoublesInGeneralFormAndBcdDigitForDigit) {
  FormatSettingsScope scope(DefaultFormatSettings());
  const double maxDouble = std::numeric_limits<double>::max(), maxFloat = std::numeric_limits<float>::max();
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"MAX=0.00;MAX=-0.00", maxDouble, "MAX=1.79769313486232E308"},
      {"MIN=0.00;MIN=-0.00", -maxDouble, "MIN=-1.79769313486232E308"},
      {"0.00", maxFloat, "3.40282346638529E38"},
      {"#,##0.00 'kg'", -1e18, "-1E18 kg"},
      {"0.00", 999999999999999872.0, "999999999999999872.00"},  // the largest double below 1E18
      {"0.00E+00", maxDouble, "1.80E+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
  struct BcdCase {
    const char* format;
    const char* value;
    const char* expected;
  } bcds[] = {
      {"MIN=0.00;MIN=-0.00", "-9223372036854775808", "MIN=-9223372036854775808.00"},
      {"0.00", "922337203685477.5807", "922337203685477.58"},
      {"#,##0.0000", "-922337203685477.5808", "-922,337,203,685,477.5808"},
      {"0.00;(0.00);'zero'", "-0.001", "zero"},
      {"", "12345678901234567890.5", "12345678901234567890.5"},
  };
  for (const BcdCase& c : bcds) EXPECT_EQ(FormatBcd(c.format, StrToBcd(c.value)), c.expected) << c.format;
  EXPECT_EQ(FormatBcd("#,##0.00", StrToBcd("1234567.5"), German()), "1.234.567,50");
}

TEST(FormatFloat, GeneralAndFixedForms) {
  FormatSettingsScope scope(DefaultFormatSettings());
  struct Case {
    double value;
    const char* expected;
  } general[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2, "-2"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {2.0 / 3, "0.666666666666667"},
  };
  for (const auto& c : general) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), "1234.57");
  EXPECT_EQ(FloatToStrF(1234567.5, ffNumber, 15, 2), "1,234,567.50");
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1.235E+03");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "($1,234.50)");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, German()), "-1.234,50 EUR");
  EXPECT_EQ(FloatToStr(1.5, German()), "1,5");
}

TEST(FormatFloat, StrToFloatUnderTwoLocales) {
  FormatSettingsScope scope(DefaultFormatSettings());
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(" 1.5 ", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_TRUE(TryStrToFloat("-2.5e3", v));
  EXPECT_EQ(v, -2500);
  EXPECT_TRUE(TryStrToFloat("+.5", v));
  EXPECT_EQ(v, 0.5);
  for (const char* bad : {"", "1,5", "1.5.", "abc", "1e", "INF", "NAN", "1e999", "- 1"})
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  EXPECT_TRUE(TryStrToFloat("4.9406564584124654e-324", v));  // the smallest denormal
  EXPECT_GT(v, 0);

  FormatSettings = German();
  EXPECT_TRUE(TryStrToFloat("1,5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryStrToFloat("1.5", v));
  EXPECT_THROW(StrToFloat("x"), EConvertError);
  try {
    StrToFloat("1.2.3");
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1.2.3' is not a valid floating point value");
  }
}

TEST(FormatInteger, ParseAndPrint) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"-12", true, -12},
      {" +7 ", true, 7},
      {"$FF", true, 255},
      {"0x1f", true, 31},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, INT32_MIN},
      {"", false, 0},
      {"12a", false, 0},
      {"1.0", false, 0},
      {"$", false, 0},
  };
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  std::int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  EXPECT_EQ(StrToIntDef("x", 42), 42);
  EXPECT_THROW(StrToInt("x"), EConvertError);
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

TEST(FormatCurrency, RoundingAndText) {
  FormatSettingsScope scope(DefaultFormatSettings());
  // Halves go to the even last decimal, from a double and from text alike.
  struct Case {
    double value;
    std::int64_t raw;
  } doubles[] = {{1.5, 15000}, {0.00005, 0}, {0.00015, 2}, {-0.00015, -2}, {2.71828, 27183}};
  for (const auto& c : doubles) EXPECT_EQ(Currency::FromDouble(c.value).Val, c.raw) << c.value;
  Currency c;
  EXPECT_TRUE(TryStrToCurr("0.00005", c));
  EXPECT_EQ(c.Val, 0);
  EXPECT_TRUE(TryStrToCurr("0.00015", c));
  EXPECT_EQ(c.Val, 2);
  EXPECT_TRUE(TryStrToCurr("0.000150001", c));
  EXPECT_EQ(c.Val, 2);
  EXPECT_TRUE(TryStrToCurr("-922337203685477.5808", c));
  EXPECT_EQ(c.Val, INT64_MIN);
  EXPECT_FALSE(TryStrToCurr("922337203685477.5808", c));
  EXPECT_FALSE(Currency::TryFromDouble(1e20, c));
  EXPECT_FALSE(Currency::TryFromDouble(std::nan(""), c));
  EXPECT_EQ(CurrToStr(Currency::FromRaw(12345)), "1.2345");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(-50000)), "-5");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MAX)), "922337203685477.5807");
  EXPECT_EQ(CurrToStrF(Currency(1234), ffCurrency, 2), "$1,234.00");
}

TEST(FormatPrintf, Table) {
  FormatSettingsScope scope(DefaultFormatSettings());
  EXPECT_EQ(Format("%d items", {5}), "5 items");
  EXPECT_EQ(Format("%5d|%-5d|%.3d", {1, 2, 3}), "    1|2    |003");
  EXPECT_EQ(Format("%s and %s", {"a", std::string("b")}), "a and b");
  EXPECT_EQ(Format("%1:s %0:s %s", {"x", "y"}), "y x y");
  EXPECT_EQ(Format("%*d", {4, 7}), "   7");
  EXPECT_EQ(Format("%.2f %f", {3.14159, 2.0}), "3.14 2.00");
  EXPECT_EQ(Format("%g", {0.5}), "0.5");
  EXPECT_EQ(Format("%e", {1234.5}), "1.23450000000000E+003");
  EXPECT_EQ(Format("%n", {1234567.891}), "1,234,567.89");
  EXPECT_EQ(Format("%m", {-5.0}), "($5.00)");
  EXPECT_EQ(Format("%x %u", {255, -1}), "FF 4294967295");
  EXPECT_EQ(Format("100%%", {}), "100%");
  EXPECT_EQ(Format("%.2s", {"\xC3\xA4\xC3\xB6\xC3\xBC"}), "\xC3\xA4\xC3\xB6");  // characters, not bytes
  EXPECT_EQ(Format("%3s|", {"\xC3\xA4"}), "  \xC3\xA4|");
  for (auto bad : {"%d", "%q", "%"}) EXPECT_THROW(Format(bad, {}), EConvertError) << bad;
  // Widths, precisions and indexes are bounded: a huge one is a bad format, not an overflow.
  for (auto bad : {"%9999999999d", "%2000000000d", "%.2000000000d", "%99999999999999999999:d", "%.99999s"})
    EXPECT_THROW(Format(bad, {1}), EConvertError) << bad;
  EXPECT_THROW(Format("%*d", {2000000000, 1}), EConvertError);
  EXPECT_EQ(Format("%*d|", {-5, 1}), "1|");
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
}

TEST(FormatStrings, TrimCaseCompareReplace) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x \x01"), "  x");
  EXPECT_EQ(UpperCase("abc\xC3\xA4"), "ABC\xC3\xA4");  // ASCII only
  EXPECT_EQ(AnsiUpperCase("abc\xC3\xA4"), "ABC\xC3\x84");
  EXPECT_EQ(AnsiLowerCase("\xC3\x84Z"), "\xC3\xA4z");
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_EQ(CompareText("ABC", "abc"), 0);
  EXPECT_TRUE(SameText("Key", "KEY"));
  EXPECT_FALSE(SameText("\xC3\xA4", "\xC3\x84"));
  EXPECT_TRUE(AnsiSameText("\xC3\xA4x", "\xC3\x84X"));
  EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
  EXPECT_EQ(AnsiCompareText("abc", "ABC"), 0);
  EXPECT_NE(AnsiCompareStr("abc", "ABC"), 0);
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", 0), "a+b-c");
  EXPECT_EQ(StringReplace("%s USD", "%s", "1.00", rfReplaceAll), "1.00 USD");
  EXPECT_EQ(StringReplace("xAxa", "a", "b", rfReplaceAll | rfIgnoreCase), "xbxb");
  EXPECT_EQ(StringReplace("\xC3\x84pfel \xC3\xA4", "\xC3\xA4", "ae", rfReplaceAll | rfIgnoreCase), "aepfel ae");
  EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("b", "abcb", 3), 4);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Copy("abc", 0, 2), "ab");
  EXPECT_EQ(Copy("abc", 5, 2), "");
}

TEST(FormatStrings, CollationLocaleIsInjectable) {
  // A-umlaut sorts with "a" in German and after "z" in Swedish.
  const std::string ae = "\xC3\xA4", z = "z";
  struct Case {
    const char* locale;
    int sign;                                                // of AnsiCompareStr(ae, z) and AnsiCompareText(ae, "Z")
  } cases[] = {{"de_DE", -1}, {"sv_SE", 1}, {"de_DE", -1}};  // switching back rebuilds
  for (const Case& c : cases) {
    FormatSettingsScope scope;
    FormatSettings.CollationLocale = c.locale;
    EXPECT_EQ(AnsiCompareStr(ae, z), c.sign) << c.locale;
    EXPECT_EQ(AnsiCompareText(ae, "Z"), c.sign) << c.locale;
    TStringList sorted;
    sorted.SetSorted(true);
    for (const std::string& s : {z, ae, std::string("a")}) sorted.Add(s);
    EXPECT_EQ(sorted.CommaText(), c.sign < 0 ? "a," + ae + ",z" : "a,z," + ae) << c.locale;
  }
}

TEST(FormatStrings, QuotesIdentsAndFileNames) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(AnsiDequotedStr("'it''s' rest", '\''), "it's");
  EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
  EXPECT_EQ(AnsiDequotedStr("'open", '\''), "open");
  for (const char* good : {"a", "_x1", "Field_2"}) EXPECT_TRUE(IsValidIdent(good)) << good;
  for (const char* bad : {"", "1a", "a b", "a-b", "a.b", "\xC3\xA4"}) EXPECT_FALSE(IsValidIdent(bad)) << bad;
  EXPECT_TRUE(IsValidIdent("a.b", true));
  EXPECT_EQ(ExtractFileName("/a/b/c.sql"), "c.sql");
  EXPECT_EQ(ExtractFilePath("/a/b/c.sql"), "/a/b/");
  EXPECT_EQ(ExtractFileDir("/a/b/c.sql"), "/a/b");
  EXPECT_EQ(ExtractFileExt("/a/b.d/c"), "");
  EXPECT_EQ(ExtractFileExt("c.tar.gz"), ".gz");
  EXPECT_EQ(ChangeFileExt("/a/prog", ".ini"), "/a/prog.ini");
  EXPECT_EQ(ChangeFileExt("/a/x.sql", ".txt"), "/a/x.txt");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
}

TEST(FormatFiles, ForceDirectoriesAndExistence) {
  std::string root = ::testing::TempDir() + "vt_core_files/";
  std::string deep = root + "x/y/z";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_FALSE(FileExists(deep));
  EXPECT_FALSE(FileExists(root + "missing"));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST(FormatFiles, CopyFileNeverOverwritesWhenAsked) {
  std::string dir = ::testing::TempDir() + "vt_core_copy_" + std::to_string(::getpid()) + "/";
  ASSERT_TRUE(ForceDirectories(dir));
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string big(200000, 'x');  // more than one buffer
  write(dir + "src.ini", big);
  write(dir + "kept.ini", "mine");
  EXPECT_TRUE(CopyFile(dir + "src.ini", dir + "new.ini", true, 0600));
  EXPECT_EQ(read(dir + "new.ini"), big);
  struct stat st {};
  ASSERT_EQ(::stat((dir + "new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(CopyFile(dir + "src.ini", dir + "kept.ini", true));
  EXPECT_EQ(read(dir + "kept.ini"), "mine");
  EXPECT_TRUE(CopyFile(dir + "src.ini", dir + "kept.ini", false));
  EXPECT_EQ(read(dir + "kept.ini"), big);
  EXPECT_FALSE(CopyFile(dir + "missing.ini", dir + "other.ini", true));
  EXPECT_FALSE(FileExists(dir + "other.ini"));
  EXPECT_FALSE(CopyFile(dir, dir + "other.ini", true));  // a folder is not copied
  EXPECT_FALSE(FileExists(dir + "other.ini"));
  std::filesystem::remove_all(dir);
}

TEST(FormatFiles, ProgramFileAndArguments) {
  std::string exe = ParamStr(0);
  EXPECT_TRUE(FileExists(exe)) << exe;
  EXPECT_EQ(ExtractFileName(exe), "test_platform_core");
  EXPECT_GE(ParamCount(), 0);
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
  EXPECT_EQ(ParamStr(-1), "");
}

TEST(FormatExtended, RoundTripsAndLayout) {
  auto bytes = [](double v) { return DoubleToExtended80(v); };
  TExtended80 one = bytes(1.0);
  TExtended80 expectedOne{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(one, expectedOne);
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, -0.0, 1.0, -2.5, 1e300, -1e-300, 4.9406564584124654e-324, 2.2250738585072009e-308,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), inf, -inf, 45366.0, 0.1}) {
    double back = Extended80ToDouble(bytes(v));
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;  // bit-exact, signed zero included
  }
  EXPECT_TRUE(std::isnan(Extended80ToDouble(bytes(std::nan("")))));
  // Extended values that a double cannot hold exactly.
  auto make = [](std::uint64_t mant, std::uint16_t exp) {
    TExtended80 b{};
    for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mant >> (8 * i));
    b[8] = static_cast<std::uint8_t>(exp);
    b[9] = static_cast<std::uint8_t>(exp >> 8);
    return b;
  };
  const std::uint64_t top = std::uint64_t(1) << 63;
  EXPECT_EQ(Extended80ToDouble(make(top | 0x400, 0x3FFF)), 1.0);  // a tie rounds to even (down)
  EXPECT_EQ(Extended80ToDouble(make(top | 0xC00, 0x3FFF)), 1.0 + 2 * std::ldexp(1.0, -52));  // tie, up to even
  EXPECT_EQ(Extended80ToDouble(make(top | 0x401, 0x3FFF)), 1.0 + std::ldexp(1.0, -52));      // above the tie
  EXPECT_EQ(Extended80ToDouble(make(~std::uint64_t(0), 0x3FFF)), 2.0);  // the carry moves the exponent
  EXPECT_EQ(Extended80ToDouble(make(top, 0x3FFF + 1024)), inf);         // beyond double range
  EXPECT_EQ(Extended80ToDouble(make(top, 0x3FFF - 1100)), 0.0);         // below the smallest denormal
  EXPECT_EQ(Extended80ToDouble(make(top, 0x3FFF - 1075)), 0.0);         // exactly half the smallest: even, 0
  EXPECT_EQ(Extended80ToDouble(make(top | 1, 0x3FFF - 1075)), 4.9406564584124654e-324);  // just above half
  EXPECT_EQ(Extended80ToDouble(make(top, 0x8000 | 0x3FFF)), -1.0);
}

TEST(FormatSettingsLocale, StartsDeterministicAndReadsTheSystem) {
  TFormatSettings d = DefaultFormatSettings();
  EXPECT_EQ(d.DecimalSeparator, ".");
  EXPECT_EQ(d.ShortDateFormat, "M/d/yyyy");
  TFormatSettings sys = GetLocaleFormatSettings();
  EXPECT_NE(sys.DecimalSeparator, sys.ThousandSeparator);
  EXPECT_GE(sys.FirstDayOfWeek, 0);
  EXPECT_LE(sys.FirstDayOfWeek, 6);
  EXPECT_FALSE(sys.LongMonthNames[11].empty());
  // Whatever the locale, its own formats read back what they write.
  TDateTime v = EncodeDate(2024, 11, 23), back = 0;
  EXPECT_TRUE(TryStrToDate(DateToStr(v, sys), back, sys)) << sys.ShortDateFormat;
  EXPECT_EQ(back, v);
}

// Each part of the settings comes from the locale its category names, as the C library chooses
// it (LC_ALL over the category's variable over LANG): numbers from LC_NUMERIC, dates and times
// from LC_TIME, and everything of an amount (symbol, decimals, separators, layout) from
// LC_MONETARY, so a yen amount never shows two decimals of the numbers' locale.
TEST(FormatSettingsLocale, EachPartFollowsItsCategory) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> environment;
    const char* number;  // 1234.5 as a number with two decimals
    const char* date;    // the short date format
    const char* amount;  // 1234.5 and -1234.5 as amounts of the locale's currency
    const char* negative;
  } cases[] = {
      {{{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "ja_JP.UTF-8"}}, "1,234.50", "M/d/yyyy", "￥1,235", "(￥1,235)"},
      {{{"LANG", "ja_JP.UTF-8"}}, "1,234.50", "yyyy/MM/dd", "￥1,235", "(￥1,235)"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "de_DE.UTF-8"}}, "1,234.50", "M/d/yyyy", "1.234,50 €", "-1.234,50 €"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}}, "1,234.50", "dd.MM.yyyy", "1.234,50 €", "-1.234,50 €"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}}, "1.234,50", "dd/MM/yyyy", "1.234,50 €", "-1.234,50 €"},
      {{{"LANG", "de_DE@euro"}}, "1.234,50", "dd.MM.yyyy", "1.234,50 €", "-1.234,50 €"},
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "ja_JP.UTF-8"}},
       "1\u202F234,50", "dd/MM/yyyy", "1\u202F234,50 €", "(1\u202F234,50 €)"},
      {{{"LANG", "C.UTF-8"}, {"LC_MONETARY", "ja_JP.UTF-8"}}, "1,234.50", "M/d/yyyy", "￥1,235", "(￥1,235)"},
      {{}, "1,234.50", "M/d/yyyy", "$1,234.50", "($1,234.50)"},  // none set: the C locale
  };
  for (const Case& c : cases) {
    LocaleEnvironment environment(c.environment);
    const TFormatSettings s = GetLocaleFormatSettings();
    SCOPED_TRACE(std::string(c.date) + " " + c.amount);
    EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 18, 2, s), c.number);
    EXPECT_EQ(s.ShortDateFormat, c.date);
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 18, s.CurrencyDecimals, s), c.amount);
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 18, s.CurrencyDecimals, s), c.negative);
    EXPECT_EQ(Format("%m", {1234.5}, s), c.amount);
  }
  // The time of day follows LC_TIME alone.
  LocaleEnvironment environment({{"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}, {"LC_MONETARY", "ja_JP"}});
  const TFormatSettings s = GetLocaleFormatSettings();
  EXPECT_EQ(s.LongTimeFormat, "HH:nn:ss");
  EXPECT_EQ(s.LongMonthNames[2], "März");
  EXPECT_EQ(s.FirstDayOfWeek, 0);
}

// Over every locale of the locale data: the time formats keep no empty frame of a dropped time
// zone, and "/" and ":" of another meaning stay literal.
TEST(FormatSettingsLocale, EveryLocaleGivesUsableFormats) {
  const std::vector<std::string> names = AvailableLocaleNames();
  EXPECT_GT(names.size(), 500u);
  const TDateTime v = EncodeDateTime(2024, 11, 23, 21, 5, 9, 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const TFormatSettings s = GetLocaleFormatSettings(name);
    for (const std::string& f : {s.ShortTimeFormat, s.LongTimeFormat}) {
      EXPECT_EQ(f.find("()"), std::string::npos) << f;
      EXPECT_EQ(f.find("[]"), std::string::npos) << f;
      EXPECT_FALSE(!f.empty() && (f.back() == ',' || f.back() == ' ' || f.front() == ' ')) << f;
    }
  }
  const TFormatSettings es = GetLocaleFormatSettings("es_ES"), hk = GetLocaleFormatSettings("zh_Hant_HK");
  EXPECT_EQ(es.LongTimeFormat, "H:nn:ss");
  EXPECT_EQ(hk.LongTimeFormat.find("AMPM"), 0u) << hk.LongTimeFormat;
  const TFormatSettings nds = GetLocaleFormatSettings("nds_DE");
  EXPECT_EQ(FormatDateTime(nds.LongTimeFormat, v, nds), "Klock 21.05:09");
}

// Over every locale: the short date format writes four-digit years, so the first and the last
// day a database holds and the day 0 keep their century; a year typed with two digits still
// reads in the century window.
TEST(FormatSettingsLocale, EveryLocalesShortDateHasFourDigitYears) {
  SetNowProvider([] { return EncodeDateTime(2026, 6, 1, 12, 0, 0, 0); });
  int readBack = 0, typedBack = 0;
  for (const std::string& name : AvailableLocaleNames()) {
    SCOPED_TRACE(name);
    const TFormatSettings s = GetLocaleFormatSettings(name);
    EXPECT_EQ(WithFourDigitYears(s.ShortDateFormat), s.ShortDateFormat);
    for (const auto& [y, m, d] : {std::tuple{1, 1, 1}, std::tuple{1899, 12, 30}, std::tuple{9999, 12, 31}}) {
      const TDateTime v = EncodeDate(y, m, d);
      const std::string text = DateToStr(v, s), year = std::string(4 - std::to_string(y).size(), '0') + std::to_string(y);
      EXPECT_NE(text.find(year), std::string::npos) << s.ShortDateFormat << " " << text;
      TDateTime back = 0;
      if (TryStrToDate(text, back, s)) {
        EXPECT_EQ(back, v) << text;
        ++readBack;
      }
    }
    // The locale's date typed with the year's last two digits.
    const std::string twoDigits = StringReplace(DateToStr(EncodeDate(1993, 1, 2), s), "1993", "93", rfReplaceAll);
    TDateTime typed = 0;
    if (TryStrToDate(twoDigits, typed, s)) {
      EXPECT_EQ(typed, EncodeDate(1993, 1, 2)) << twoDigits;
      ++typedBack;
    }
  }
  SetNowProvider({});
  // Most locales write their short date in digits and separators the reader knows.
  EXPECT_GT(readBack, 3 * 400);
  EXPECT_GT(typedBack, 400);
  struct Case {
    const char* locale;
    const char* format;
  } cases[] = {{"de_DE", "dd.MM.yyyy"}, {"en_US", "M/d/yyyy"}, {"en_GB", "dd/MM/yyyy"}, {"ja_JP", "yyyy/MM/dd"}};
  for (const Case& c : cases) EXPECT_EQ(GetLocaleFormatSettings(c.locale).ShortDateFormat, c.format) << c.locale;
  EXPECT_EQ(DateToStr(EncodeDate(1899, 12, 30), GetLocaleFormatSettings("de_DE")), "30.12.1899");
  EXPECT_EQ(WithFourDigitYears("d/m/y \"yy\" 'y' yyyy yyy"), "d/m/yyyy \"yy\" 'y' yyyy yyy");
}

namespace {

// Reads an amount written in a locale's currency layout: the symbol, blanks and thousand
// separators out, parentheses or a minus anywhere for a negative amount.
bool ReadLocaleAmount(std::string text, const TFormatSettings& s, double& value) {
  bool negative = false;
  for (const std::string& mark : {std::string("("), std::string(")"), std::string("-")})
    if (text.find(mark) != std::string::npos) negative = true, text = StringReplace(text, mark, "", rfReplaceAll);
  for (const std::string& noise : {s.CurrencyString, s.ThousandSeparator, std::string(" ")})
    text = StringReplace(text, noise, "", rfReplaceAll);
  if (!TryStrToFloat(text, value, s)) return false;
  if (negative) value = -value;
  return true;
}

}  // namespace

// Over every locale: the separators are one character each, as the locale writes them, and
// numbers and amounts written in the locale's layout read back as the same value.
TEST(FormatSettingsLocale, EveryLocaleWritesNumbersThatReadBack) {
  for (const std::string& name : AvailableLocaleNames()) {
    SCOPED_TRACE(name);
    const TFormatSettings s = GetLocaleFormatSettings(name);
    ASSERT_EQ(Utf8Length(s.DecimalSeparator), 1u);
    ASSERT_EQ(Utf8Length(s.ThousandSeparator), 1u);
    ASSERT_NE(s.DecimalSeparator, s.ThousandSeparator);
    ASSERT_GE(s.CurrencyDecimals, 0);
    for (double v : {1234567.25, -1234.5, 0.75, -922337203685477.5}) {
      const std::string number = FloatToStrF(v, ffNumber, 18, 2, s);
      double back = 0;
      EXPECT_TRUE(ReadLocaleAmount(number, s, back) && back == v) << number;
      const double amount = std::round(v * std::pow(10, s.CurrencyDecimals)) / std::pow(10, s.CurrencyDecimals);
      const std::string currency = FloatToStrF(amount, ffCurrency, 18, s.CurrencyDecimals, s);
      EXPECT_TRUE(ReadLocaleAmount(currency, s, back) && back == amount) << currency;
    }
  }
}

// The locale's own characters and layouts, as its data gives them.
TEST(FormatSettingsLocale, SeparatorsAndAmountsAreTheLocalesOwn) {
  struct Case {
    const char* locale;
    const char* decimal;
    const char* thousand;
    int currencyDecimals;
    const char* amount;  // -1234567 in the locale's currency
  };
  const Case cases[] = {
      {"en_US", ".", ",", 2, "($1,234,567.00)"},
      {"de_DE", ",", ".", 2, "-1.234.567,00 €"},
      {"fr_FR", ",", "\u202F", 2, "(1\u202F234\u202F567,00 €)"},
      {"fr_CH", ",", "\u202F", 2, "(1\u202F234\u202F567,00 CHF)"},
      {"de_CH", ".", "\u2019", 2, "-1\u2019234\u2019567.00 CHF"},
      {"ru_RU", ",", "\u00A0", 2, "-1\u00A0234\u00A0567,00 ₽"},
      {"sv_SE", ",", "\u00A0", 2, "-1\u00A0234\u00A0567,00 kr"},
      {"pl_PL", ",", "\u00A0", 2, "(1\u00A0234\u00A0567,00 zł)"},
      {"cs_CZ", ",", "\u00A0", 2, "-1\u00A0234\u00A0567,00 Kč"},
      {"ja_JP", ".", ",", 0, "(￥1,234,567)"},
      {"ko_KR", ".", ",", 0, "(₩1,234,567)"},
      {"pt_BR", ",", ".", 2, "R$ -1.234.567,00"},
      {"es_MX", ".", ",", 2, "$-1,234,567.00"},
      {"nl_NL", ",", ".", 2, "(€ 1.234.567,00)"},
      {"ar_SA", "\u066B", "\u066C", 2, nullptr},
      // the currency's own decimals, where the symbol holds points or the digits lie outside
      // the basic plane
      {"en_SX", ".", ",", 2, "(NAf.1,234,567.00)"},
      {"es_PA", ".", ",", 2, "B/.-1,234,567.00"},
      {"ar_AE", ".", ",", 2, "(د.إ.\u200F1,234,567.00)"},
      {"ar_MA", ",", ".", 2, "(د.م.\u200F1.234.567,00)"},
      {"dz_BT", ".", ",", 2, "Nu.-12,34,567.00"},  // grouped as its locale groups
      {"si_LK", ".", ",", 2, "(රු.1,234,567.00)"},
      {"ccp_BD", ".", ",", 2, "(1,234,567.00৳)"},
      {"ff_Adlm_NG", ".", "\u2E41", 2, "₦ -1\u2E41234\u2E41567.00"},
      {"ff_Adlm_GN", ".", "\u2E41", 0, "FG -1\u2E41234\u2E41567"},
      {"ar_KW", "\u066B", "\u066C", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const TFormatSettings s = GetLocaleFormatSettings(c.locale);
    EXPECT_EQ(s.DecimalSeparator, c.decimal);
    EXPECT_EQ(s.ThousandSeparator, c.thousand);
    EXPECT_EQ(s.CurrencyDecimals, c.currencyDecimals);
    if (c.amount) {
      EXPECT_EQ(FloatToStrF(-1234567, ffCurrency, 18, s.CurrencyDecimals, s), c.amount);
    }
  }
  // A day period the locale data leaves unconverted is the twelve-hour marker, not a letter.
  const TFormatSettings tw = GetLocaleFormatSettings("zh_TW");
  EXPECT_EQ(tw.LongTimeFormat, "AMPMh:nn:ss");
  EXPECT_EQ(FormatDateTime(tw.LongTimeFormat, EncodeTime(21, 5, 9, 0), tw), "下午9:05:09");
}

// Numbers and amounts are grouped as their own locale groups them (hi_IN: twos after the first
// three), each by its category; an amount is written in the digits and separators of its
// locale's numbers (ar_EG: both in the same digits).
TEST(FormatSettingsLocale, NumbersAndAmountsFollowTheirLocalesGrouping) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> environment;
    const char* number;  // 1234567.89 as a number with two decimals
    const char* amount;  // as an amount of the locale's currency
  } cases[] = {
      {{{"LANG", "hi_IN.UTF-8"}}, "12,34,567.89", "₹12,34,567.89"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "hi_IN.UTF-8"}}, "1,234,567.89", "₹12,34,567.89"},
      {{{"LANG", "hi_IN.UTF-8"}, {"LC_MONETARY", "en_US.UTF-8"}}, "12,34,567.89", "$1,234,567.89"},
      {{{"LANG", "en_IN.UTF-8"}}, "12,34,567.89", "₹12,34,567.89"},
      {{{"LANG", "en_US.UTF-8"}}, "1,234,567.89", "$1,234,567.89"},
      {{{"LANG", "de_DE.UTF-8"}}, "1.234.567,89", "1.234.567,89 €"},
  };
  for (const Case& c : cases) {
    LocaleEnvironment environment(c.environment);
    const TFormatSettings s = GetLocaleFormatSettings();
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(FloatToStrF(1234567.89, ffNumber, 18, 2, s), c.number);
    EXPECT_EQ(FormatFloat(",0.00", 1234567.89, s), c.number);
    EXPECT_EQ(FloatToStrF(1234567.89, ffCurrency, 18, 2, s), c.amount);
  }
  for (const char* locale : {"ar_EG", "ar_SA", "fa_IR", "hi_IN", "bn_IN"}) {
    SCOPED_TRACE(locale);
    const TFormatSettings s = GetLocaleFormatSettings(locale);
    const std::string number = FloatToStrF(1234567.89, ffNumber, 18, 2, s);
    EXPECT_NE(FloatToStrF(1234567.89, ffCurrency, 18, 2, s).find(number), std::string::npos) << number;
  }
}
