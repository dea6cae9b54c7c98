// What the layout tests share: the en-US locale with its fonts from packs/fonts, a
// template laid out from YAML, and compact views of diagnostics and placed boxes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ctx.h"
#include "tavorin/core/model/template.h"
#include "tavorin/layout/engine/assemble.h"

namespace tavorin::layout::testing {

using engine::assemble::LayoutResult;

// The en-US and ja-JP packs and their font stores, loaded once per test binary.
const formatter::lang::LangPack& en_us();
const font::FontStore& en_us_fonts();
const formatter::lang::LangPack& ja_jp();
const font::FontStore& ja_jp_fonts();

core::model::Template parse(std::string_view yaml);
json::Value params(std::string_view json_text);

// A template's items in a flow body on a page of the given size without margins, so that
// the body's coordinates are the page's; `body` adds keys to the body (such as "gap: 10"),
// `root` adds top-level lines.
std::string flow_page(double w, double h, std::string_view items, std::string_view body = "",
                      std::string_view root = "");

LayoutResult lay(std::string_view yaml, const json::Value& params = {}, const image::store::AssetStore* assets = nullptr);
// The same in the ja-JP locale.
LayoutResult lay_ja(std::string_view yaml, const json::Value& params = {});

// "code@path" for each diagnostic ("code" alone without a path).
std::vector<std::string> codes(const diagnostics::Diagnostics& d);
// The diagnostic of `code`, which must be the only one of that code.
const diagnostics::Diagnostic& only(const diagnostics::Diagnostics& d, std::string_view code);

// A context over a parsed template, for the operations tested one by one.
class Harness {
 public:
  // In the en-US locale, or in ja-JP when `ja` is set.
  explicit Harness(std::string_view yaml, json::Value params = {}, bool ja = false);
  engine::Ctx& ctx() { return *ctx_; }
  const core::model::Template& tpl() const { return tpl_; }
  // The item of the flow body at `index`.
  const core::model::Item& item(std::size_t index) const;

 private:
  core::model::Template tpl_;
  json::Value params_;
  std::unique_ptr<engine::Ctx> ctx_;
};

// The outer rectangle of every placed box of a page by its path (the first box of a path).
std::map<std::string, boxes::Rect> outer_by_path(const LayoutResult& r, std::size_t page = 0);

// The page region of a page without margins.
box_math::Basis region(double w, double h);

}  // namespace tavorin::layout::testing
