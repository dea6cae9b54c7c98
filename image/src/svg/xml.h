// How the SVG reader looks at the XML tree: element and attribute names by their local
// part (prefixes and namespaces are not considered), the first attribute of a name.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string_view>

namespace tavorin::image::svg::xml {

inline std::string_view local_name(const char* qualified) {
  std::string_view n(qualified);
  auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

inline std::string_view local_name(pugi::xml_node node) { return local_name(node.name()); }

inline pugi::xml_attribute find_attr(pugi::xml_node el, std::string_view name) {
  for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
    if (local_name(a.name()) == name) return a;
  }
  return {};
}

inline std::optional<std::string_view> attr(pugi::xml_node el, std::string_view name) {
  pugi::xml_attribute a = find_attr(el, name);
  if (!a) return std::nullopt;
  return std::string_view(a.value());
}

}  // namespace tavorin::image::svg::xml
