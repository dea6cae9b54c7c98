#include "tavorin/core/validate/validate.h"

#include "validate/checks.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

namespace {

// Container-like items may nest this many list levels deep.
constexpr std::size_t kMaxContainerDepth = 32;

void check_container_depth(const std::vector<Item>& items, std::size_t depth, std::string_view prefix,
                           Diagnostics& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string path = item_path(prefix, i);
    const Item& item = items[i];
    if (const auto* t = as_table(item)) {
      if (depth > kMaxContainerDepth) {
        for (std::size_t j = 0; j < t->columns.size(); ++j) {
          if (!t->columns[j].cell) continue;
          out.push(Diagnostic::make(DiagnosticCode::ContainerDepthExceeded)
                       .arg("max", kMaxContainerDepth)
                       .with_path(column_path(path, j)));
          return;
        }
      }
    } else if (item.kind() == ItemKind::Container || item.kind() == ItemKind::Repeat ||
               item.kind() == ItemKind::RepeatFlow) {
      if (depth > kMaxContainerDepth) {
        out.push(Diagnostic::make(DiagnosticCode::ContainerDepthExceeded).arg("max", kMaxContainerDepth).with_path(path));
        return;
      }
    }
    for_each_nested(item, path, [&](const std::vector<Item>& nested, const std::string& p) {
      check_container_depth(nested, depth + 1, p, out);
    });
  }
}

void check_image_sources(const model::Template& tpl, Diagnostics& out) {
  for (const auto& [path, image] : collect_images(tpl)) {
    if (!image->src && !image->data) {
      out.push(Diagnostic::make(DiagnosticCode::ImageSourceMissing).with_path(path));
    } else if (image->src && image->data) {
      out.push(Diagnostic::make(DiagnosticCode::ImageSourceConflict).with_path(path));
    }
  }
}

}  // namespace

Diagnostics validate(const definitions::Definitions* definitions, const model::Template& tpl,
                     const json::Value* params) {
  (void)definitions;
  (void)params;
  Diagnostics out;
  check_deprecated(tpl, out);
  for (const auto& list : tpl.sections.item_lists()) check_container_depth(*list.items, 1, list.prefix, out);
  check_image_sources(tpl, out);
  check_spans(tpl, out);
  check_ruby(tpl, out);
  check_shape_styles(tpl, out);
  check_style_names(tpl, out);
  check_formats(tpl, out);
  check_box_keys(tpl, out);
  check_table_pagination_keys(tpl, out);
  out.dedup();
  return out;
}

}  // namespace tavorin::core::validate
