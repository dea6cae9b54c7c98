#include "tavorin/formatter/format/dates.h"

#include <fmt/format.h>

#include <chrono>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/lang/era.h"

namespace tavorin::formatter::format {

namespace {

constexpr std::string_view kWeekdayFallback[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};
constexpr std::string_view kDayPeriodFallback[] = {"AM", "PM"};

bool digit(char c) { return c >= '0' && c <= '9'; }

// `n` decimal digits at `s[at]`.
bool number_at(std::string_view s, std::size_t at, std::size_t n, unsigned& out) {
  if (at + n > s.size()) return false;
  unsigned v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!digit(s[i])) return false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<DateTime> parse_rfc3339(std::string_view s) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number_at(s, 0, 4, year) || s.size() < 5 || s[4] != '-' || !number_at(s, 5, 2, month) || s.size() < 8 ||
      s[7] != '-' || !number_at(s, 8, 2, day)) {
    return std::nullopt;
  }
  // One separator character of any kind.
  char32_t cp = 0;
  const std::size_t sep = diagnostics::decode_utf8(s, 10, cp);
  if (sep == 0) return std::nullopt;
  std::size_t i = 10 + sep;
  if (!number_at(s, i, 2, hour) || i + 2 >= s.size() || s[i + 2] != ':' || !number_at(s, i + 3, 2, minute) ||
      i + 5 >= s.size() || s[i + 5] != ':' || !number_at(s, i + 6, 2, second)) {
    return std::nullopt;
  }
  i += 8;
  std::uint32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t first = i;
    while (i < s.size() && digit(s[i])) {
      if (i - first < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[i] - '0');
      ++i;
    }
    if (i == first) return std::nullopt;
    for (std::size_t k = i - first; k < 9; ++k) nanos *= 10;
  }
  int offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    unsigned oh = 0, om = 0;
    if (!number_at(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !number_at(s, i + 4, 2, om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = static_cast<int>(oh * 60 + om) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size() || !lang::era::valid_date(year, month, day) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  DateTime dt;
  dt.date = {static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
  dt.hour = static_cast<std::uint8_t>(hour);
  dt.minute = static_cast<std::uint8_t>(minute);
  dt.second = static_cast<std::uint8_t>(second);
  dt.nanosecond = nanos;
  dt.offset_minutes = static_cast<std::int16_t>(offset);
  return dt;
}

std::optional<CivilDate> parse_simple_date(std::string_view text) { return lang::era::parse_dash_date(text, true); }

std::expected<DateTime, FormatError> parse_datetime(const json::Value& value) {
  const std::string* s = value.as_string();
  if (!s) return std::unexpected(FormatError::invalid_datetime(json::write(value)));
  if (auto dt = parse_rfc3339(*s)) return *dt;
  if (auto d = parse_simple_date(*s)) {
    DateTime dt;
    dt.date = *d;
    return dt;
  }
  return std::unexpected(FormatError::invalid_datetime(*s));
}

namespace {

// Entry `i` of the first list long enough, else none.
const std::string* name_at(const std::vector<std::string>& first, const std::vector<std::string>& second,
                           std::size_t i) {
  if (i < first.size()) return &first[i];
  if (i < second.size()) return &second[i];
  return nullptr;
}

void two_digits(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

void decimal(std::string& out, std::int64_t v) { fmt::format_to(std::back_inserter(out), "{}", v); }

unsigned weekday_of(CivilDate d) {
  using namespace std::chrono;
  const year_month_day ymd{year{d.year}, month{d.month}, day{d.day}};
  return weekday(sys_days(ymd)).c_encoding();
}

struct Token {
  std::string_view letters;
  enum Id : std::uint8_t { Year4, Year, MonthLong, MonthShort, Month2, Month, Day2, Day, WeekdayLong, Weekday,
                           Hour2, Hour, Hour12x2, Hour12, Minute2, Second2, Period, EraAbbr, EraName } id;
};

// Tried in this order at every position outside quotes.
constexpr Token kTokens[] = {
    {"yyyy", Token::Year4},      {"y", Token::Year},       {"MMMM", Token::MonthLong}, {"MMM", Token::MonthShort},
    {"MM", Token::Month2},       {"M", Token::Month},      {"dd", Token::Day2},        {"d", Token::Day},
    {"EEEE", Token::WeekdayLong}, {"E", Token::Weekday},   {"HH", Token::Hour2},       {"H", Token::Hour},
    {"hh", Token::Hour12x2},     {"h", Token::Hour12},     {"mm", Token::Minute2},     {"ss", Token::Second2},
    {"a", Token::Period},        {"GG", Token::EraAbbr},   {"G", Token::EraName},
};

class PatternWriter {
 public:
  PatternWriter(std::string& out, const DateTime& v, const lang::LangPack& pack) : out_(out), v_(v), pack_(pack) {}

  void write(Token::Id id) {
    const CivilDate& d = v_.date;
    switch (id) {
      case Token::Year4:
        fmt::format_to(std::back_inserter(out_), "{:04}", d.year);
        break;
      case Token::Year:
        if (const auto* e = era()) {
          if (e->year == 1) {
            out_ += pack_.era_year_one ? std::string_view(*pack_.era_year_one) : std::string_view("1");
          } else {
            decimal(out_, e->year);
          }
        } else {
          decimal(out_, d.year);
        }
        break;
      case Token::MonthLong:
        month_name(pack_.months_long, pack_.months_short);
        break;
      case Token::MonthShort:
        month_name(pack_.months_short, pack_.months_long);
        break;
      case Token::Month2: two_digits(out_, d.month); break;
      case Token::Month: decimal(out_, d.month); break;
      case Token::Day2: two_digits(out_, d.day); break;
      case Token::Day: decimal(out_, d.day); break;
      case Token::WeekdayLong:
        weekday_name(pack_.weekdays_long, pack_.weekdays_short);
        break;
      case Token::Weekday:
        weekday_name(pack_.weekdays_short, pack_.weekdays_long);
        break;
      case Token::Hour2: two_digits(out_, v_.hour); break;
      case Token::Hour: decimal(out_, v_.hour); break;
      case Token::Hour12x2: two_digits(out_, hour12()); break;
      case Token::Hour12: decimal(out_, hour12()); break;
      case Token::Minute2: two_digits(out_, v_.minute); break;
      case Token::Second2: two_digits(out_, v_.second); break;
      case Token::Period: {
        const std::size_t i = v_.hour < 12 ? 0 : 1;
        out_ += i < pack_.day_periods.size() ? std::string_view(pack_.day_periods[i]) : kDayPeriodFallback[i];
        break;
      }
      case Token::EraAbbr:
        if (const auto* e = era()) out_ += e->era->abbr ? *e->era->abbr : e->era->name;
        break;
      case Token::EraName:
        if (const auto* e = era()) out_ += e->era->name;
        break;
    }
  }

 private:
  const lang::era::EraYear* era() {
    if (!era_looked_up_) {
      era_ = lang::era::era_for(pack_.eras, v_.date);
      era_looked_up_ = true;
    }
    return era_ ? &*era_ : nullptr;
  }
  unsigned hour12() const { return v_.hour % 12 == 0 ? 12 : v_.hour % 12; }
  void month_name(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    if (const std::string* n = name_at(first, second, v_.date.month - 1u)) {
      out_ += *n;
    } else {
      decimal(out_, v_.date.month);
    }
  }
  void weekday_name(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    const unsigned w = weekday_of(v_.date);
    const std::string* n = name_at(first, second, w);
    out_ += n ? std::string_view(*n) : kWeekdayFallback[w];
  }

  std::string& out_;
  const DateTime& v_;
  const lang::LangPack& pack_;
  std::optional<lang::era::EraYear> era_;
  bool era_looked_up_ = false;
};

}  // namespace

void append_datetime_pattern(std::string& out, std::string_view pattern, const DateTime& value,
                             const lang::LangPack& pack) {
  PatternWriter w(out, value, pack);
  bool literal = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        i += 2;
      } else {
        literal = !literal;
        ++i;
      }
      continue;
    }
    if (!literal) {
      const Token* hit = nullptr;
      for (const Token& t : kTokens) {
        if (t.letters[0] == c && pattern.substr(i, t.letters.size()) == t.letters) {
          hit = &t;
          break;
        }
      }
      if (hit) {
        w.write(hit->id);
        i += hit->letters.size();
        continue;
      }
    }
    // Token letters are ASCII, so the bytes of any other character are copied as they
    // stand.
    out += c;
    ++i;
  }
}

std::string render_datetime_pattern(std::string_view pattern, const DateTime& value, const lang::LangPack& pack) {
  std::string out;
  append_datetime_pattern(out, pattern, value, pack);
  return out;
}

namespace dated {

namespace {
const std::string* find(const lang::ByName<std::string>& m, std::string_view name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}
}  // namespace

bool declares(std::string_view name, DateKind kind, const TemplateFormats& tpl, const lang::LangPack& pack) {
  if (tpl.formats && tpl.formats->find(name) != tpl.formats->end()) return true;
  if (kind == DateKind::Datetime && find(pack.datetime_formats, name)) return true;
  return find(pack.date_formats, name) != nullptr;
}

Formatted render(FormatChoice choice, const DateTime& value, const TemplateFormats& tpl, const lang::LangPack& pack,
                 DateKind kind) {
  std::string_view fallback;
  if (kind == DateKind::Datetime) {
    const std::string* p = find(pack.datetime_formats, "default");
    if (!p) p = find(pack.date_formats, "default");
    fallback = p ? std::string_view(*p) : kDefaultDatetimePattern;
  } else {
    const std::string* p = find(pack.date_formats, "default");
    fallback = p ? std::string_view(*p) : kDefaultDatePattern;
  }
  Formatted out;
  std::string_view pattern = fallback;
  if (choice.kind == FormatChoice::Kind::Pattern) {
    pattern = choice.text;
  } else if (choice.kind == FormatChoice::Kind::Name) {
    const std::string* p = nullptr;
    if (tpl.formats) {
      if (auto it = tpl.formats->find(choice.text); it != tpl.formats->end()) p = &it->second.pattern;
    }
    if (!p && kind == DateKind::Datetime) p = find(pack.datetime_formats, choice.text);
    if (!p) p = find(pack.date_formats, choice.text);
    if (p) {
      pattern = *p;
    } else if (choice.text != "default") {
      out.warning = FormatWarning::unknown_format_variant(choice.text);
    }
  }
  append_datetime_pattern(out.text, pattern, value, pack);
  return out;
}

}  // namespace dated

}  // namespace tavorin::formatter::format
