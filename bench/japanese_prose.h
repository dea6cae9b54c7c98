// Japanese prose for the text benchmarks: paragraphs made from a handful of sentences in
// a fixed pseudo-random order, so that every run sets the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::bench {

inline constexpr std::string_view kSentences[] = {
    "吾輩の机の上には、昨日届いた見積書と請求書が三通ずつ積まれている。",
    "「来月の納期に間に合うでしょうか」と担当者は不安そうに尋ねた。",
    "工場の第二ラインは、設備の点検のため十月十五日から三日間停止する予定です。",
    "ご注文いただいた商品（型番ＡＢ－１２３）は、在庫の確認が取れ次第お送りします。",
    "なお、お支払いは月末締め翌月末払いとさせていただきます。",
    "駅前の小さな喫茶店では、ゆっくりとコーヒーを淹れる音だけが聞こえていた。",
    "彼女は窓の外を眺めながら、ふと子どもの頃に住んでいた町のことを思い出した。",
    "本契約に定めのない事項については、甲乙誠意をもって協議のうえ解決するものとする。",
    "会議の資料は、前日までに共有フォルダへ保存しておいてください。",
    "ええ、もちろんです。ただ、少しだけ時間をいただけますか？",
    "秋の夕暮れは短く、気がつけば街灯がひとつ、またひとつと灯り始めていた。",
    "システムの更新に伴い、一部の機能が一時的にご利用いただけなくなります。",
};

// The next number of a xorshift sequence.
inline std::uint64_t next_number(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// A paragraph of `sentences` sentences, led by an ideographic space.
inline std::string paragraph(std::size_t sentences, std::uint64_t& state) {
  std::string out = "\u3000";
  for (std::size_t i = 0; i < sentences; ++i) out += kSentences[next_number(state) % std::size(kSentences)];
  return out;
}

inline constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15u;

// Paragraphs of four to nine sentences until `bytes` are reached.
inline std::vector<std::string> prose(std::size_t bytes) {
  std::vector<std::string> out;
  std::uint64_t state = kSeed;
  std::size_t total = 0;
  while (total < bytes) {
    out.push_back(paragraph(4 + next_number(state) % 6, state));
    total += out.back().size();
  }
  return out;
}

// A4 less margins of 36 pt, at 10 pt on a pitch of 14 pt: 52 fullwidth characters a line
// and 54 lines a page.
inline constexpr std::size_t kCharsPerLine = 52, kLinesPerPage = 54;

// A template of paragraphs that fill `pages` such pages once wrapped: a flow of text
// items in 10 pt BIZ UDGothic, one paragraph each.
inline std::string prose_template(std::size_t pages) {
  std::string yaml =
      "page: {size: A4, margin: 36}\n"
      "styles: {p: {fontFamily: BIZ UDGothic, fontSize: 10, lineHeight: 1.4}}\n"
      "sections:\n  body:\n    type: flow\n    items:\n";
  std::size_t lines = 0;
  for (const std::string& p : prose(pages * kLinesPerPage * kCharsPerLine * 4)) {
    if (lines >= pages * kLinesPerPage) break;
    const std::size_t chars = p.size() / 3;  // every character of the prose is three bytes
    lines += (chars + kCharsPerLine - 1) / kCharsPerLine;
    yaml += "      - {type: text, styleNames: [p], text: \"" + p + "\"}\n";
  }
  return yaml;
}

}  // namespace tavorin::bench
