#include "platform/core/FormatSettings.h"

#include "platform/core/DateUtils.h"
#include "platform/core/NumberText.h"

#include <cstdlib>

#include <QLocale>
#include <QString>

TFormatSettings FormatSettings = DefaultFormatSettings();

TFormatSettings DefaultFormatSettings() { return TFormatSettings{}; }

namespace {

std::string Std(const QString& s) {
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The locale's own separator, one character; an empty or longer one keeps the fallback.
std::string CharOr(const QString& s, const std::string& fallback) {
  return s.size() == 1 || (s.size() == 2 && s[0].isHighSurrogate()) ? Std(s) : fallback;
}

// Marks that only steer the direction of right-to-left text; they say nothing about the layout.
bool IsDirectionMark(QChar c) { return c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0x061C); }

// Qt's pattern letters to the framework's: day, month and year letters agree; in a time pattern
// Qt's minutes "m" become "n" and its "AP"/"ap"/"A"/"a", and the day period "B"/"b" some locales
// carry through unconverted, become "AMPM". The time zone, which the
// framework cannot show, is dropped with what only frames it: the brackets of "(t)" or "[t]",
// the blanks and comma before it, or the blanks after a leading one. Our "/" and ":" stand for
// the separators, so where Qt's pattern has them as other characters they are quoted.
std::string ConvertPattern(const QString& s, bool time, char dateSeparator, char timeSeparator) {
  std::string out;
  bool skipBlanks = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    QChar c = s[i];
    if (skipBlanks && c == u' ') continue;
    skipBlanks = false;
    if (time && c == u't') {
      while (i + 1 < s.size() && s[i + 1] == u't') ++i;
      const bool framed = !out.empty() && (out.back() == '(' || out.back() == '[') && i + 1 < s.size() &&
                          (s[i + 1] == u')' || s[i + 1] == u']');
      if (framed) {
        out.pop_back();
        ++i;
      }
      while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
      skipBlanks = out.empty();
      continue;
    }
    if (c == u'\'') {
      qsizetype j = s.indexOf(u'\'', i + 1);
      if (j < 0) j = s.size();
      out += '"' + Std(s.mid(i + 1, j - i - 1)) + '"';
      i = j;
    } else if ((c == u'/' && dateSeparator != '/') || (c == u':' && timeSeparator != ':')) {
      out += '"' + Std(QString(c)) + '"';
    } else if (time && c == u'm') {
      out += 'n';
    } else if (time && (c == u'a' || c == u'A')) {
      if (i + 1 < s.size() && (s[i + 1] == u'p' || s[i + 1] == u'P')) ++i;
      out += "AMPM";
    } else if (time && (c == u'b' || c == u'B')) {
      while (i + 1 < s.size() && s[i + 1] == c) ++i;
      out += "AMPM";
    } else {
      out += Std(QString(c));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

char FirstSeparator(const QString& pattern, char fallback) {
  for (QChar c : pattern)
    if (!c.isLetterOrNumber() && c != u'\'' && c != u' ')
      return c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : fallback;
  return fallback;
}

}  // namespace

namespace {

// The digits the locale writes after the point of an amount in its own currency (0 for yen): its
// currency data, read as the count whose amount text is the locale's own. Counting digits in that
// text would take a point of the symbol ("NAf.", "B/.") for the decimal one, and miss digits
// outside the basic plane (Adlam, Chakma).
int CurrencyDecimalsOf(const QLocale& loc) {
  const QString symbol = QStringLiteral("X");
  const QString own = loc.toCurrencyString(1.5, symbol);
  for (int digits = 0; digits <= 6; ++digits)
    if (loc.toCurrencyString(1.5, symbol, digits) == own) return digits;
  return 2;
}

// A locale's amount of 1 as a layout: the symbol "$", the number "1", the sign "-", blanks ' ';
// direction marks dropped.
std::string CurrencyLayout(const QLocale& loc, double amount, int decimals) {
  QString text = loc.toCurrencyString(amount, loc.currencySymbol(), decimals);
  const QString number = loc.toString(1.0, 'f', decimals);
  if (!loc.currencySymbol().isEmpty()) text.replace(loc.currencySymbol(), QStringLiteral("$"));
  text.replace(number, QStringLiteral("1"));
  text.replace(loc.negativeSign(), QStringLiteral("-"));
  QString out;
  for (QChar c : text) {
    if (IsDirectionMark(c)) continue;
    out += c.isSpace() ? QChar(u' ') : c;
  }
  return Std(out.trimmed());
}

// CurrencyFormat and NegCurrFormat: the framework's patterns that lay an amount out as the locale
// does. A layout none of them gives keeps the symbol's side and blank, with a leading minus.
void PlaceCurrency(const QLocale& loc, TFormatSettings& s) {
  const std::string positive = CurrencyLayout(loc, 1.0, s.CurrencyDecimals);
  const std::string negative = CurrencyLayout(loc, -1.0, s.CurrencyDecimals);
  TFormatSettings probe = s;
  probe.CurrencyString = "$";
  bool placed = false;
  for (int f = 0; f < 4 && !placed; ++f) {
    probe.CurrencyFormat = f;
    placed = ApplyCurrencyFormat("1", false, probe) == positive;
  }
  if (placed)
    s.CurrencyFormat = probe.CurrencyFormat;
  else {
    const bool prefix = positive.rfind('$', 0) == 0 || positive.rfind("-$", 0) == 0;
    const bool blank = positive.find(' ') != std::string::npos;
    s.CurrencyFormat = (prefix ? 0 : 1) + (blank ? 2 : 0);
  }
  for (int f = 0; f < 16; ++f) {
    probe.NegCurrFormat = f;
    if (ApplyCurrencyFormat("1", true, probe) == negative) {
      s.NegCurrFormat = f;
      return;
    }
  }
  const bool prefix = s.CurrencyFormat % 2 == 0, blank = s.CurrencyFormat >= 2;
  s.NegCurrFormat = prefix ? (blank ? 9 : 1) : (blank ? 8 : 5);
}

// The locale's decimal and thousand separators, one character each and never the same.
void ReadSeparators(const QLocale& loc, std::string& decimal, std::string& thousand) {
  decimal = CharOr(loc.decimalPoint(), ".");
  thousand = CharOr(loc.groupSeparator(), decimal == "," ? "." : ",");
  if (thousand == decimal) thousand = decimal == "," ? "." : ",";
}

// The digits of the groups after the first, as the locale groups a number of eight digits
// ("1,23,45,678": 2); 3 where it writes no other group.
int GroupSizeOf(const QLocale& loc) {
  const QString text = loc.toString(12345678.0, 'f', 0);
  const QString separator = loc.groupSeparator();
  if (separator.isEmpty()) return 3;
  const qsizetype last = text.lastIndexOf(separator);
  const qsizetype before = last > 0 ? text.lastIndexOf(separator, last - 1) : -1;
  const qsizetype size = before >= 0 ? last - before - separator.size() : 3;
  return size == 2 ? 2 : 3;
}

// The C locale keeps the defaults of each part.
void ReadNumbers(const QLocale& loc, TFormatSettings& s) {
  if (loc.language() == QLocale::C) return;
  ReadSeparators(loc, s.DecimalSeparator, s.ThousandSeparator);
  s.GroupSize = GroupSizeOf(loc);
}

void ReadDatesAndTimes(const QLocale& loc, TFormatSettings& s) {
  if (loc.language() == QLocale::C) return;
  QString shortDate = loc.dateFormat(QLocale::ShortFormat);
  s.DateSeparator = FirstSeparator(shortDate, '/');
  QString shortTime = loc.timeFormat(QLocale::ShortFormat);
  s.TimeSeparator = FirstSeparator(shortTime, ':');
  s.ShortDateFormat = WithFourDigitYears(ConvertPattern(shortDate, false, s.DateSeparator, s.TimeSeparator));
  s.LongDateFormat = ConvertPattern(loc.dateFormat(QLocale::LongFormat), false, s.DateSeparator, s.TimeSeparator);
  s.ShortTimeFormat = ConvertPattern(shortTime, true, s.DateSeparator, s.TimeSeparator);
  s.LongTimeFormat = ConvertPattern(loc.timeFormat(QLocale::LongFormat), true, s.DateSeparator, s.TimeSeparator);
  s.TimeAMString = Std(loc.amText());
  s.TimePMString = Std(loc.pmText());
  s.FirstDayOfWeek = (static_cast<int>(loc.firstDayOfWeek()) + 6) % 7;  // Qt: 1 = Monday
  for (int m = 1; m <= 12; ++m) {
    s.ShortMonthNames[static_cast<std::size_t>(m - 1)] = Std(loc.monthName(m, QLocale::ShortFormat));
    s.LongMonthNames[static_cast<std::size_t>(m - 1)] = Std(loc.monthName(m, QLocale::LongFormat));
  }
  for (int d = 0; d < 7; ++d) {
    int qtDay = d == 0 ? 7 : d;  // our index 0 is Sunday; Qt's 7
    s.ShortDayNames[static_cast<std::size_t>(d)] = Std(loc.dayName(qtDay, QLocale::ShortFormat));
    s.LongDayNames[static_cast<std::size_t>(d)] = Std(loc.dayName(qtDay, QLocale::LongFormat));
  }
}

// The symbol, decimals and layouts; the separators where they are not the numbers' ones.
void ReadAmounts(const QLocale& loc, TFormatSettings& s) {
  TFormatSettings own = DefaultFormatSettings();
  if (loc.language() != QLocale::C) {
    ReadSeparators(loc, own.DecimalSeparator, own.ThousandSeparator);
    own.GroupSize = GroupSizeOf(loc);
    own.CurrencyString = Std(loc.currencySymbol());
    own.CurrencyDecimals = CurrencyDecimalsOf(loc);
    PlaceCurrency(loc, own);
  }
  s.CurrencyString = own.CurrencyString;
  s.CurrencyDecimals = own.CurrencyDecimals;
  s.CurrencyFormat = own.CurrencyFormat;
  s.NegCurrFormat = own.NegCurrFormat;
  const bool asNumbers = own.DecimalSeparator == s.DecimalSeparator && own.ThousandSeparator == s.ThousandSeparator;
  s.CurrencyDecimalSeparator = asNumbers ? std::string() : own.DecimalSeparator;
  s.CurrencyThousandSeparator = asNumbers ? std::string() : own.ThousandSeparator;
  s.CurrencyGroupSize = own.GroupSize == s.GroupSize ? 0 : own.GroupSize;
}

TFormatSettings SettingsOf(const QLocale& numbers, const QLocale& times, const QLocale& amounts) {
  TFormatSettings s = DefaultFormatSettings();
  ReadNumbers(numbers, s);
  ReadDatesAndTimes(times, s);
  ReadAmounts(amounts, s);
  return s;
}

// A locale name as the environment gives it ("ja_JP.UTF-8", "de_DE@euro"); none, "C" and
// "POSIX" are the C locale.
QLocale LocaleOfName(std::string name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return QLocale::c();
  return QLocale(QString::fromStdString(name));
}

// The locale of one category, as the C library chooses it.
QLocale CategoryLocale(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return LocaleOfName(value);
  }
  return QLocale::c();
}

// language_Script_TERRITORY: a name QLocale reads back as the same locale.
QString FullName(const QLocale& loc) {
  return QLocale::languageToCode(loc.language()) + u'_' + QLocale::scriptToCode(loc.script()) + u'_' +
         QLocale::territoryToCode(loc.territory());
}
}  // namespace

TFormatSettings GetLocaleFormatSettings() {
  return SettingsOf(CategoryLocale("LC_NUMERIC"), CategoryLocale("LC_TIME"), CategoryLocale("LC_MONETARY"));
}

TFormatSettings GetLocaleFormatSettings(const std::string& localeName) {
  const QLocale loc(QString::fromStdString(localeName));
  return SettingsOf(loc, loc, loc);
}

TFormatSettings AmountFormatSettings(const TFormatSettings& settings) {
  TFormatSettings s = settings;
  if (!s.CurrencyDecimalSeparator.empty()) s.DecimalSeparator = s.CurrencyDecimalSeparator;
  if (!s.CurrencyThousandSeparator.empty()) s.ThousandSeparator = s.CurrencyThousandSeparator;
  if (s.CurrencyGroupSize > 0) s.GroupSize = s.CurrencyGroupSize;
  s.CurrencyDecimalSeparator.clear();  // the numbers' separators are the amounts' now
  s.CurrencyThousandSeparator.clear();
  s.CurrencyGroupSize = 0;
  return s;
}

std::vector<std::string> AvailableLocaleNames() {
  std::vector<std::string> names;
  for (const QLocale& loc : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
    if (loc.language() != QLocale::C) names.push_back(Std(FullName(loc)));
  return names;
}

void ApplyLocaleFormatSettings() { FormatSettings = GetLocaleFormatSettings(); }
