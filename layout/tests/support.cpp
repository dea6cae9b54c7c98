/*
 * Makes the engine's inputs from YAML and JSON text, runs the layout and flattens its result into
 * values a test can compare. The packs and font stores are function-local statics, built on first
 * use and handed out by reference until the process ends. Text that does not parse is recorded as
 * a test failure and replaced by an empty value, so the calling test still runs on.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tavorin/core/parse/parse_template.h"
#include "tavorin/diagnostics/json_read.h"
#include "tavorin/formatter/lang/packs.h"

namespace tavorin::layout::testing {

namespace {

// Every test of the binary needs the pack's faces: without them it stops at once, saying
// why, rather than run on a store that was never loaded.
font::FontStore load_fonts(const formatter::lang::LangPack& pack) {
  const std::filesystem::path dir = std::filesystem::path(TAVORIN_SOURCE_DIR) / "packs/fonts";
  // exit does not return, which is what lets the code below dereference specs and fonts after a
  // single check.
  auto stop = [&](const std::string& why) {
    std::fprintf(stderr, "the %s fonts could not be loaded from %s (scripts/setup assembles them): %s\n",
                 pack.id.c_str(), dir.c_str(), why.c_str());
    std::exit(EXIT_FAILURE);
  };
  auto specs = formatter::lang::packs::resolve_face_specs(&*pack.fonts, {dir});
  if (!specs) stop(specs.error().display());
  auto fonts = font::FontStore::load_from_specs(std::move(*specs), pack.id, &*pack.fonts);
  if (!fonts) stop(fonts.error().display());
  return std::move(*fonts);
}

}  // namespace

const formatter::lang::LangPack& en_us() {
  static const formatter::lang::LangPack pack = *formatter::lang::LangPack::builtin("en-US", std::nullopt).value();
  return pack;
}

const font::FontStore& en_us_fonts() {
  // The first call also builds the pack, and a failed load ends the process here, before a caller
  // can get a store.
  static const font::FontStore store = load_fonts(en_us());
  return store;
}

const formatter::lang::LangPack& ja_jp() {
  static const formatter::lang::LangPack pack = *formatter::lang::LangPack::builtin("ja-JP", std::nullopt).value();
  return pack;
}

const font::FontStore& ja_jp_fonts() {
  static const font::FontStore store = load_fonts(ja_jp());
  return store;
}

core::model::Template parse(std::string_view yaml) {
  auto t = core::parse::parse_template(yaml);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
  // return a template.
  EXPECT_TRUE(t) << yaml << "\n" << (t ? "" : t.error().display());
  return t ? std::move(*t) : core::model::Template{};
}

json::Value params(std::string_view json_text) {
  auto v = json::read(json_text);
  EXPECT_TRUE(v) << json_text;
  return v ? std::move(*v) : json::Value{};
}

std::string flow_page(double w, double h, std::string_view items, std::string_view body, std::string_view root) {
  // to_string writes six decimals, so a width of 400 becomes 400.000000. root goes in as it stands
  // and must end its own lines with a newline.
  std::string out = "page: {size: {w: " + std::to_string(w) + ", h: " + std::to_string(h) + "}, margin: 0}\n";
  out += root;
  out += "sections:\n  body:\n    type: flow\n";
  if (!body.empty()) out += "    " + std::string(body) + "\n";
  return out + "    items: " + std::string(items) + "\n";
}

LayoutResult lay(std::string_view yaml, const json::Value& p, const image::store::AssetStore* assets) {
  const auto tpl = parse(yaml);
  return engine::assemble::layout(engine::Inputs{tpl, p, en_us(), en_us_fonts(), nullptr, assets});
}

LayoutResult lay_ja(std::string_view yaml, const json::Value& p) {
  const auto tpl = parse(yaml);
  return engine::assemble::layout(engine::Inputs{tpl, p, ja_jp(), ja_jp_fonts(), nullptr, nullptr});
}

std::vector<std::string> codes(const diagnostics::Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& diag : d) {
    std::string s(diagnostics::as_str(diag.code));
    if (diag.path) s += "@" + *diag.path;
    out.push_back(std::move(s));
  }
  return out;
}

// The result points into d, which must outlive it, or to the static empty diagnostic when nothing
// matches. With three matches two failures are recorded and the third is returned.
const diagnostics::Diagnostic& only(const diagnostics::Diagnostics& d, std::string_view code) {
  static const diagnostics::Diagnostic none{};
  const diagnostics::Diagnostic* found = nullptr;
  for (const auto& diag : d) {
    if (diagnostics::as_str(diag.code) != code) continue;
    EXPECT_EQ(found, nullptr) << "more than one " << code;
    found = &diag;
  }
  EXPECT_NE(found, nullptr) << "no " << code;
  return found ? *found : none;
}

Harness::Harness(std::string_view yaml, json::Value p, bool ja) : tpl_(parse(yaml)), params_(std::move(p)) {
  // The context is given the members, not the arguments: p has already been moved into params_ by
  // now.
  ctx_ = std::make_unique<engine::Ctx>(engine::Inputs{tpl_, params_, ja ? ja_jp() : en_us(), ja ? ja_jp_fonts() : en_us_fonts(),
                                                      nullptr, nullptr});
}

const core::model::Item& Harness::item(std::size_t index) const {
  return tpl_.sections.body.items().at(index);
}

std::map<std::string, boxes::Rect> outer_by_path(const LayoutResult& r, std::size_t page) {
  std::map<std::string, boxes::Rect> out;
  if (page >= r.boxes.pages.size()) return out;
  // Cells of one column share a path: with a header and two rows at y 0, 24 and 48, try_emplace
  // keeps the one at 0. A page past the end gives an empty map.
  for (const auto& b : r.boxes.pages[page]) out.try_emplace(std::string(r.boxes.path(b)), b.outer);
  return out;
}

box_math::Basis region(double w, double h) {
  box_math::Basis b;
  b.width = w;
  b.definite_height = h;
  return b;
}

}  // namespace tavorin::layout::testing
