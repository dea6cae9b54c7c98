// The documents the speed benchmarks render through the C interface, as whole requests:
// the 100 pages of Japanese prose, and an invoice-like table of line items (item number,
// a Japanese product name from a list of twelve, quantity, unit price and amount in yen
// with thousands separators) in 10 pt BIZ UDGothic on A4 with 15 mm margins, about 30
// body rows a page under a header row repeated on every page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "japanese_prose.h"
#include "support/template_request.h"

namespace tavorin::bench {

inline constexpr std::string_view kProducts[] = {
    "特選煎茶（静岡県産）", "国産はちみつ 500g", "手漉き和紙 便箋セット", "有田焼 湯呑み",
    "南部鉄器 急須", "京都の抹茶カステラ", "讃岐うどん 乾麺 6束", "北海道産 昆布 100g",
    "信州そば 生麺 4食入", "備長炭 消臭セット", "今治タオル フェイス", "九谷焼 小皿 5枚組",
};

inline std::string table_template() {
  return "page: {size: A4, margin: {top: 15mm, right: 15mm, bottom: 15mm, left: 15mm}}\n"
         "defaults: {locale: ja-JP, currency: JPY}\n"
         "styles:\n"
         "  cell: {fontFamily: BIZ UDGothic, fontSize: 10}\n"
         "  head: {fontFamily: BIZ UDGothic, fontSize: 10, fontWeight: bold, backgroundColor: \"#e8e8e8\"}\n"
         "  number: {textAlign: right}\n"
         "sections:\n"
         "  body:\n"
         "    type: flow\n"
         "    items:\n"
         "      - type: table\n"
         "        data: {key: lines}\n"
         "        repeatHeader: true\n"
         "        styleNames: [cell]\n"
         "        header: {styleNames: [head]}\n"
         "        row: {height: 25}\n"
         "        columns:\n"
         "          - {label: 番号, data: {key: no}, width: 50, styleNames: [number]}\n"
         "          - {label: 品名, data: {key: name}}\n"
         "          - {label: 数量, data: {key: quantity}, width: 50, styleNames: [number]}\n"
         "          - {label: 単価, data: {key: price}, width: 80, styleNames: [number]}\n"
         "          - {label: 金額, data: {key: amount}, width: 90, styleNames: [number]}\n";
}

inline std::string table_definitions() {
  return "type: object\n"
         "properties:\n"
         "  lines:\n"
         "    type: array\n"
         "    items:\n"
         "      type: object\n"
         "      properties:\n"
         "        no: {type: integer}\n"
         "        name: {type: string}\n"
         "        quantity: {type: integer}\n"
         "        price: {type: number, format: currency, currency: JPY}\n"
         "        amount: {type: number, format: currency, currency: JPY}\n";
}

// `rows` line items as JSON params, the same for every run.
inline std::string table_params(std::size_t rows) {
  std::string json = "{\"lines\":[";
  std::uint64_t state = kSeed;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::uint64_t quantity = 1 + next_number(state) % 24;
    const std::uint64_t price = 100 * (3 + next_number(state) % 400);
    if (i) json += ',';
    json += "{\"no\":" + std::to_string(i + 1) + ",\"name\":\"" +
            std::string(kProducts[next_number(state) % std::size(kProducts)]) + "\",\"quantity\":" +
            std::to_string(quantity) + ",\"price\":" + std::to_string(price) + ",\"amount\":" +
            std::to_string(price * quantity) + "}";
  }
  return json + "]}";
}

// The requests, their fonts from `font_dir`.
inline std::string table_request(std::size_t rows, std::string_view font_dir) {
  return "{\"template\":" + test::json_string(table_template()) + ",\"definitions\":" +
         test::json_string(table_definitions()) + ",\"params\":" + test::json_string(table_params(rows)) +
         ",\"fontDirs\":[\"" + std::string(font_dir) + "\"]}";
}

inline std::string prose_request(std::size_t pages, std::string_view font_dir) {
  return "{\"template\":" + test::json_string(prose_template(pages)) + ",\"params\":\"{}\",\"fontDirs\":[\"" +
         std::string(font_dir) + "\"]}";
}

}  // namespace tavorin::bench
