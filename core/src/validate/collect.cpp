/*
 * Gathers the images, tables and repeats of a template into flat lists. Each entry pairs an item's
 * path with a pointer into the template, so the template has to outlive the lists. One shared
 * helper runs a push function over the section lists with a single output vector, and the push
 * functions recurse into nested lists, appending as they go. A few string helpers build the paths
 * and joined names.
 */
#include "validate/collect.h"

#include "tavorin/core/yaml/path.h"

namespace tavorin::core::validate {

std::string column_path(std::string_view table, std::size_t j) { return yaml::indexed_path(table, ".columns", j); }

std::string joined(std::string_view head, std::string_view tail) {
  std::string p;
  p.reserve(head.size() + tail.size());
  p += head;
  p += tail;
  return p;
}

// An empty list gives an empty string; `a` and `b` give "a, b", as the separator goes in front of
// each name but the first.
std::string join_keys(const std::vector<std::string_view>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += names[i];
  }
  return s;
}

namespace {

void push_images(const Items& items, std::string_view prefix, std::vector<ImageRef>& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    if (const auto* image = as<model::ImageItem>(items[i])) out.push_back({path, image});
    // `path` stays valid through the recursion because the nested call builds its paths in an
    // `ItemPaths` of its own.
    for_each_nested(items[i], path,
                    [&](const Items& nested, const std::string& p) { push_images(nested, p, out); });
  }
}

void push_tables(const Items& items, std::string_view prefix, std::vector<TableRef>& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    if (const auto* table = as_table(items[i])) {
      out.push_back({std::move(path), table});
    } else if (const auto* container = as<model::ContainerItem>(items[i])) {
      push_tables(container->items, path + ".items", out);
    }
  }
}

void push_repeats(const Items& items, std::string_view prefix, std::vector<RepeatRef>& out) {
  ItemPaths paths(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& path = paths.at(i);
    if (const auto* r = as<model::RepeatItem>(items[i])) {
      // With prefix `p`, the third item gives the path `p[2]` and the nested prefix
      // `p[2].cell.items`, the same prefix the recursion below uses.
      out.push_back({path, path + ".cell.items", "repeat", r->data.key, &r->cell.items});
    } else if (const auto* f = as<model::RepeatFlowItem>(items[i])) {
      out.push_back({path, path + ".item.items", "repeat_flow", f->data.key, &f->item.items});
    }
    for_each_nested(items[i], path,
                    [&](const Items& nested, const std::string& p) { push_repeats(nested, p, out); });
  }
}

template <class T, class Push>
std::vector<T> collect(const model::Template& tpl, Push push) {
  std::vector<T> out;
  for (const auto& list : tpl.sections.item_lists()) push(*list.items, list.prefix, out);
  return out;
}

}  // namespace

std::vector<ImageRef> collect_images(const model::Template& tpl) { return collect<ImageRef>(tpl, push_images); }
std::vector<TableRef> collect_tables(const model::Template& tpl) { return collect<TableRef>(tpl, push_tables); }
std::vector<RepeatRef> collect_repeats(const model::Template& tpl) { return collect<RepeatRef>(tpl, push_repeats); }

}  // namespace tavorin::core::validate
