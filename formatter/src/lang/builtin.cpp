/*
 * Carries the built-in Japanese and United States English locale packs as YAML text and maps the
 * accepted spellings of an id to one of them. LangPack::builtin calls builtin_id first, then finds
 * the text in kPacks by the id it got back. The text is parsed on each such call, either straight
 * or as the base an overlay is merged into, so a mistake in it shows up at run time and not at
 * build time. The "yaml" delimiter of the raw strings matters: Japanese patterns such as
 * "yyyy/MM/dd(E)" contain a parenthesis followed by a quote, which would end an undelimited raw
 * string.
 */
#include "tavorin/formatter/lang/builtin.h"

#include <string>

#include "tavorin/formatter/lang/ids.h"

namespace tavorin::formatter::lang::builtin {

namespace {

// Locale data after Unicode CLDR 48.2.0. Every text is quoted where YAML would read it
// as something else, so the packs read the same straight or under an overlay.
constexpr std::string_view kJaJp = R"yaml(# The Japanese locale pack, built into the library.
# Locale data after Unicode CLDR 48.2.0 (ja), with the Japanese calendar's eras from Meiji on.
id: ja-JP
direction: ltr
writingMode: horizontal-tb
currencyDefault: JPY

dateFormats:
  default: "yyyy/MM/dd(E)"
  long: "yyyy年M月d日(E)"
  compact: "yyyy/MM/dd"
  wareki: "Gy年M月d日"
  wareki-compact: "GGy.M.d"
datetimeFormats:
  default: "yyyy/MM/dd(E) HH:mm"
  long: "yyyy年M月d日(E) HH:mm"
  ja: "yyyy年M月d日(E) HH:mm"
  date: "yyyy年M月d日(E)"
  wareki: "Gy年M月d日 HH:mm"

weekdaysShort: ["日", "月", "火", "水", "木", "金", "土"]
weekdaysLong: ["日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"]
monthsShort: ["1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"]
monthsLong: ["1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"]
dayPeriods: ["午前", "午後"]

number:
  groupSeparator: ","
  decimalSeparator: "."

# Fraction digits come from the ISO 4217 table, so no entry sets `precision`.
currency:
  JPY: {symbol: "¥", name: "円", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  USD: {symbol: "$", name: "米ドル", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  EUR: {symbol: "€", name: "ユーロ", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  GBP: {symbol: "£", name: "英国ポンド", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  AUD: {symbol: "$", name: "オーストラリア ドル", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  CAD: {symbol: "$", name: "カナダ ドル", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  SGD: {symbol: "$", name: "シンガポール ドル", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  PHP: {symbol: "₱", name: "フィリピン ペソ", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  VND: {symbol: "₫", name: "ベトナム ドン", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  IDR: {symbol: "Rp", name: "インドネシア ルピア", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  MYR: {symbol: "RM", name: "マレーシア リンギット", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  XOF: {symbol: "F\u202FCFA", name: "西アフリカ CFA フラン", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  PLN: {symbol: "zł", name: "ポーランド ズウォティ", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  HUF: {symbol: "Ft", name: "ハンガリー フォリント", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  TRY: {symbol: "₺", name: "トルコ リラ", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  BRL: {symbol: "R$", name: "ブラジル レアル", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  MXN: {symbol: "$", name: "メキシコ ペソ", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  KES: {symbol: "KES ", name: "ケニア シリング", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  TWD: {symbol: "$", name: "新台湾ドル", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  CNY: {symbol: "￥", name: "中国人民元", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  THB: {symbol: "฿", name: "タイ バーツ", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  SAR: {symbol: "SAR ", name: "サウジ リヤル", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  AED: {symbol: "AED ", name: "UAE ディルハム", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  JOD: {symbol: "JOD ", name: "ヨルダン ディナール", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}
  INR: {symbol: "₹", name: "インド ルピー", symbolFormat: "{symbol}{amount}", nameFormat: "{amount}{name}"}

# The abbreviations are the romaji initials the compact era token prints.
eras:
  - {name: "明治", abbr: "M", start: "1868-10-23"}
  - {name: "大正", abbr: "T", start: "1912-07-30"}
  - {name: "昭和", abbr: "S", start: "1926-12-25"}
  - {name: "平成", abbr: "H", start: "1989-01-08"}
  - {name: "令和", abbr: "R", start: "2019-05-01"}
eraYearOne: "元"

units:
  item: {other: "点"}
unitFormat: "{amount}{unit}"
percentFormat: "{amount}%"

# Font packs are looked up in the font directories; IPAmj明朝 covers the rare
# characters of personal names.
fonts:
  uses: [biz-ud, ipamj-mincho, noto-sans-mono]
  default: biz-udp-gothic
  fallback: [ipamj-mincho]
)yaml";

constexpr std::string_view kEnUs = R"yaml(# The United States English locale pack, built into the library.
# Locale data after Unicode CLDR 48.2.0 (en).
id: en-US
direction: ltr
writingMode: horizontal-tb
currencyDefault: USD

dateFormats:
  default: "MMM d, y"
  long: "EEEE, MMMM d, y"
  compact: "MM/dd/yyyy"
datetimeFormats:
  default: "MMM d, y, h:mm a"
  long: "EEEE, MMMM d, y, h:mm a"
  date: "MMM d, y"

weekdaysShort: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
weekdaysLong: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
monthsShort: ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
monthsLong: ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
             "November", "December"]
dayPeriods: ["AM", "PM"]

number:
  groupSeparator: ","
  decimalSeparator: "."

# Fraction digits come from the ISO 4217 table, so no entry sets `precision`.
currency:
  JPY: {symbol: "¥", name: "Japanese yen", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  USD: {symbol: "$", name: "US dollars", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  EUR: {symbol: "€", name: "euros", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  GBP: {symbol: "£", name: "British pounds", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  AUD: {symbol: "$", name: "Australian dollars", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  CAD: {symbol: "$", name: "Canadian dollars", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  SGD: {symbol: "$", name: "Singapore dollars", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  PHP: {symbol: "₱", name: "Philippine pesos", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  VND: {symbol: "₫", name: "Vietnamese dong", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  IDR: {symbol: "Rp", name: "Indonesian rupiahs", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  MYR: {symbol: "RM", name: "Malaysian ringgits", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  XOF: {symbol: "F\u202FCFA", name: "West African CFA francs", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  PLN: {symbol: "zł", name: "Polish zlotys", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  HUF: {symbol: "Ft", name: "Hungarian forints", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  TRY: {symbol: "₺", name: "Turkish Lira", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  BRL: {symbol: "R$", name: "Brazilian reals", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  MXN: {symbol: "$", name: "Mexican pesos", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  KES: {symbol: "KES ", name: "Kenyan shillings", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  TWD: {symbol: "$", name: "New Taiwan dollars", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  CNY: {symbol: "¥", name: "Chinese yuan", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  THB: {symbol: "฿", name: "Thai baht", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  SAR: {symbol: "SAR ", name: "Saudi riyals", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  AED: {symbol: "AED ", name: "UAE dirhams", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  JOD: {symbol: "JOD ", name: "Jordanian dinars", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}
  INR: {symbol: "₹", name: "Indian rupees", symbolFormat: "{symbol}{amount}", nameFormat: "{amount} {name}"}

units:
  item: {one: "item", other: "items"}
unitFormat: "{amount} {unit}"
percentFormat: "{amount}%"

# A Latin document never loads the large Mincho face of the Japanese pack.
fonts:
  uses: [noto-sans, noto-sans-mono]
  default: noto-sans
  fallback: []
)yaml";

}  // namespace

// The order is part of the contract with builtin_id, which returns the ids by index: Japanese is 0
// and English is 1. Swapping the entries would make "ja" load the English pack. A new pack needs a
// larger array size, an entry here and its spellings in builtin_id. The id column is what
// LangPack::builtin compares; the "id:" line inside the YAML plays no part in that lookup. The
// array has static storage, so views of its ids stay valid for the life of the program.
const std::array<Entry, 2> kPacks = {{{"ja-JP", kJaJp}, {"en-US", kEnUs}}};

// Gives the table's spelling of an id, whatever the letter case of the input: "JA" and "ja-jp"
// both give "ja-JP", and "EN" gives "en-US". An empty result means that no built-in pack has this
// id, which LangPack::builtin passes on as an empty optional, apart from the error of a pack that
// fails to load.
std::optional<std::string_view> builtin_id(std::string_view id) {
  // The longest accepted spellings, "ja-jp" and "en-us", have five characters, so a longer id
  // cannot match and is turned away before a lowercase copy is made. An id with more characters,
  // such as one with a script part, would need this limit raised along with its comparison below.
  if (id.size() > 5) return std::nullopt;
  const std::string folded = ascii_lower(id);
  // A bare language code stands for the one pack of that language. The id comes from the table and
  // not from the argument, so it equals the entry's id exactly and does not depend on the caller's
  // string staying alive.
  if (folded == "ja" || folded == "ja-jp") return kPacks[0].id;
  if (folded == "en" || folded == "en-us") return kPacks[1].id;
  // Other regions do not fall back to the pack of their language: "en-GB" ends here, as does
  // "ja_JP" with an underscore.
  return std::nullopt;
}

}  // namespace tavorin::formatter::lang::builtin
