/*
 * Turns a JSON value into a date and time, and writes one through a pattern of letter tokens
 * filled from a locale pack. parse_datetime tries the strict RFC 3339 form first and the bare date
 * after it. dated::render picks the pattern from the choice, the template's formats or the pack
 * and hands it to append_datetime_pattern, which walks it once while token_at cuts the tokens and
 * one PatternWriter appends their text. Reading can fail with an error; rendering answers a
 * missing name with another list, a number or English, and an unknown format name with a warning.
 */
#include "tavorin/formatter/format/dates.h"


#include <chrono>
#include <optional>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/lang/era.h"

namespace tavorin::formatter::format {

namespace {

// Sunday stands first because weekday_of counts from 0 for Sunday and its result is the index
// here.
constexpr std::string_view kWeekdayFallback[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};
constexpr std::string_view kDayPeriodFallback[] = {"AM", "PM"};

bool digit(char c) { return c >= '0' && c <= '9'; }

// `n` decimal digits at `s[at]`.
bool number_at(std::string_view s, std::size_t at, std::size_t n, unsigned& out) {
  // The length is checked before any byte is read, and `out` is written only on success. The
  // callers ask for 2 or 4 digits, so `v` cannot overflow.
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
  // Each size test stands before the index it guards; the `||` chain stops at the first failure,
  // so a short text is refused without reading past its end.
  if (!number_at(s, 0, 4, year) || s.size() < 5 || s[4] != '-' || !number_at(s, 5, 2, month) || s.size() < 8 ||
      s[7] != '-' || !number_at(s, 8, 2, day)) {
    return std::nullopt;
  }
  // One separator character of any kind; a date alone has none.
  char32_t cp = 0;
  // The separator may take several bytes, so the time starts at 10 plus its length: at 11 after
  // "T" or a space.
  const std::size_t sep = s.size() > 10 ? diagnostics::decode_utf8(s, 10, cp) : 0;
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
      // Digits after the ninth are skipped, not rounded, which keeps `nanos` below 1,000,000,000
      // and inside 32 bits.
      if (i - first < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[i] - '0');
      ++i;
    }
    if (i == first) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".25" leaves 25 after two digits, and seven more
    // factors of ten make it 250,000,000.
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
    // `i` still points at the sign here. "-05:30" gives (5 * 60 + 30) * -1 = -330 minutes, and the
    // limits above keep the result within 1439 either way.
    offset = static_cast<int>(oh * 60 + om) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    // The offset is required: a time without "Z" or a signed offset is refused.
    return std::nullopt;
  }
  // The digits were only known to be digits until now; this refuses text after the offset, days
  // such as February 30 and a leap second written as 60. The narrowing casts below rely on it.
  if (i != s.size() || !lang::era::valid_date(year, month, day) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  DateTime dt;
  dt.date = {static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
  dt.hour = static_cast<std::uint8_t>(hour);
  dt.minute = static_cast<std::uint8_t>(minute);
  dt.second = static_cast<std::uint8_t>(second);
  dt.nanosecond = nanos;
  // The clock fields stay as written and the offset is kept beside them; nothing is shifted to
  // UTC.
  dt.offset_minutes = static_cast<std::int16_t>(offset);
  return dt;
}

// Looser than the form above: "+2024-1-5" is accepted. A negative year is not, since its "-" would
// split off a fourth part.
std::optional<CivilDate> parse_simple_date(std::string_view text) { return lang::era::parse_dash_date(text, true); }

std::expected<DateTime, FormatError> parse_datetime(const json::Value& value) {
  const std::string* s = value.as_string();
  // A value that is not a string is quoted in the error as its JSON text.
  if (!s) return std::unexpected(FormatError::invalid_datetime(json::write(value)));
  if (auto dt = parse_rfc3339(*s)) return *dt;
  if (auto d = parse_simple_date(*s)) {
    // A bare date sets only the date; the time fields keep the values a new DateTime has.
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
  // The choice is made per entry, not per list: with 3 names in `first` and 12 in `second`, index
  // 5 comes from `second`. The pointer refers into the pack's list.
  if (i < first.size()) return &first[i];
  if (i < second.size()) return &second[i];
  return nullptr;
}

void two_digits(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// `v` in decimal, zero-padded to `width` digits (after the sign).
void decimal(std::string& out, std::int64_t v, std::size_t width = 1) {
  char buf[24];
  // Negating as unsigned keeps the lowest 64-bit value from overflowing. Its digits, at most 20,
  // fit `buf`, which holds them lowest first until the last loop reverses them.
  std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::size_t n = 0;
  do {
    buf[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag);
  if (v < 0) out += '-';
  for (std::size_t k = n; k < width; ++k) out += '0';
  while (n) out += buf[--n];
}

unsigned weekday_of(CivilDate d) {
  using namespace std::chrono;
  // c_encoding counts from 0 for Sunday to 6 for Saturday, so a pack's weekday lists must start
  // with Sunday.
  const year_month_day ymd{year{d.year}, month{d.month}, day{d.day}};
  return weekday(sys_days(ymd)).c_encoding();
}

// Year4 is the Gregorian year, while Year is the year within the era when the pack has one for the
// date.
enum class Token : std::uint8_t { Year4, Year, MonthLong, MonthShort, Month2, Month, Day2, Day, WeekdayLong,
                                  Weekday, Hour2, Hour, Hour12x2, Hour12, Minute2, Second2, Period, EraAbbr, EraName };

struct Match {
  Token token;
  std::size_t length;
};

// The token at `i`. The tokens are yyyy, y, MMMM, MMM, MM, M, dd, d, EEEE, E, HH, H, hh,
// h, mm, ss, a, GG, G, tried in this order; each is a run of one letter, so the first
// that matches is the longest of its letter that the run at `i` holds.
std::optional<Match> token_at(std::string_view p, std::size_t i) {
  const char c = p[i];
  // Counting stops at 4, the longest token, and the caller comes back for the rest: "MMMMM" is
  // MMMM then M, and "ddd" is dd then d.
  std::size_t run = 1;
  while (run < 4 && i + run < p.size() && p[i + run] == c) ++run;
  switch (c) {
    case 'y': return run >= 4 ? Match{Token::Year4, 4} : Match{Token::Year, 1};
    case 'M':
      if (run >= 4) return Match{Token::MonthLong, 4};
      if (run == 3) return Match{Token::MonthShort, 3};
      return run == 2 ? Match{Token::Month2, 2} : Match{Token::Month, 1};
    case 'd': return run >= 2 ? Match{Token::Day2, 2} : Match{Token::Day, 1};
    case 'E': return run >= 4 ? Match{Token::WeekdayLong, 4} : Match{Token::Weekday, 1};
    case 'H': return run >= 2 ? Match{Token::Hour2, 2} : Match{Token::Hour, 1};
    case 'h': return run >= 2 ? Match{Token::Hour12x2, 2} : Match{Token::Hour12, 1};
    // A lone "m" or "s" is no token, so the caller copies it as a plain letter.
    case 'm': return run >= 2 ? std::optional(Match{Token::Minute2, 2}) : std::nullopt;
    case 's': return run >= 2 ? std::optional(Match{Token::Second2, 2}) : std::nullopt;
    case 'a': return Match{Token::Period, 1};
    case 'G': return run >= 2 ? Match{Token::EraAbbr, 2} : Match{Token::EraName, 1};
    default: return std::nullopt;
  }
}

// Writes the text of single tokens to the end of `out`. It holds references only, so the string,
// the value and the pack must outlive it, and one writer serves one date because it remembers the
// era.
class PatternWriter {
 public:
  PatternWriter(std::string& out, const DateTime& v, const lang::LangPack& pack) : out_(out), v_(v), pack_(pack) {}

  void write(Token token) {
    const CivilDate& d = v_.date;
    switch (token) {
      case Token::Year4:
        // Four characters at least, the sign among them.
        decimal(out_, d.year, d.year < 0 ? 3 : 4);
        break;
      case Token::Year:
        // With an era that began in 2019, a date in 2024 writes 6. Without a matching era the
        // Gregorian year is written, unpadded.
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
        // Hour 0 takes the first period and hour 12 the second. The fallback works per entry, so a
        // pack with one period still gets "PM" after noon.
        const std::size_t i = v_.hour < 12 ? 0 : 1;
        out_ += i < pack_.day_periods.size() ? std::string_view(pack_.day_periods[i]) : kDayPeriodFallback[i];
        break;
      }
      case Token::EraAbbr:
        // A date that no era covers writes nothing here, and an era without `abbr` writes its
        // name.
        if (const auto* e = era()) out_ += e->era->abbr ? *e->era->abbr : e->era->name;
        break;
      case Token::EraName:
        if (const auto* e = era()) out_ += e->era->name;
        break;
    }
  }

 private:
  // Looked up once, on the first era token.
  const lang::era::EraYear* era() {
    // A miss is remembered as well, so a pattern with several era tokens searches the list once.
    // The result points into the pack's `eras`.
    if (!era_looked_up_) {
      era_looked_up_ = true;
      if (auto e = lang::era::era_for(pack_.eras, v_.date)) {
        era_ = *e;
        has_era_ = true;
      }
    }
    return has_era_ ? &era_ : nullptr;
  }
  // Hours 0 and 12 both give 12, and 13 gives 1.
  unsigned hour12() const { return v_.hour % 12 == 0 ? 12 : v_.hour % 12; }
  void month_name(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    // Months count from 1 and the lists from 0. If neither list reaches the month, its number is
    // written.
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
  lang::era::EraYear era_{nullptr, 0};
  bool has_era_ = false;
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
      // A doubled quote writes one quote and leaves `literal` as it is, inside quoted text or
      // outside. At 15:00 "h 'o''clock'" gives "3 o'clock". An unclosed quote makes the rest of
      // the pattern literal.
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
      if (auto m = token_at(pattern, i)) {
        w.write(m->token);
        i += m->length;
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
// Null means the name is absent; an entry with an empty pattern still counts as found.
const std::string* find(const lang::ByName<std::string>& m, std::string_view name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}
}  // namespace

// Looks in the same places as `render` does for a name, so the two must change together. A pack's
// datetime formats do not count for a plain date.
bool declares(std::string_view name, DateKind kind, const TemplateFormats& tpl, const lang::LangPack& pack) {
  if (tpl.formats && tpl.formats->find(name) != tpl.formats->end()) return true;
  if (kind == DateKind::Datetime && find(pack.datetime_formats, name)) return true;
  return find(pack.date_formats, name) != nullptr;
}

Formatted render(FormatChoice choice, const DateTime& value, const TemplateFormats& tpl, const lang::LangPack& pack,
                 DateKind kind) {
  std::string_view fallback;
  if (kind == DateKind::Datetime) {
    // A pack that sets only a date default uses it for datetimes too, before the built-in pattern.
    // The template's own formats play no part in this fallback.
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
      // The template is searched first, so its format hides one of the same name in the pack.
      if (auto it = tpl.formats->find(choice.text); it != tpl.formats->end()) p = &it->second.pattern;
    }
    if (!p && kind == DateKind::Datetime) p = find(pack.datetime_formats, choice.text);
    if (!p) p = find(pack.date_formats, choice.text);
    if (p) {
      // "default" that is listed nowhere needs no warning, as `pattern` already holds the
      // fallback.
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
