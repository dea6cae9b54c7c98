// Filling the fixed placeholders of page number formats and overflow lines.
#pragma once

#include <string>
#include <string_view>

namespace tavorin::layout::engine {

// `text` with every occurrence of `what` replaced by `with`, in one pass (a format full
// of placeholders costs its length, not its length times their number).
inline std::string substitute(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what)) {
    out.append(text.substr(0, at)).append(with);
    text.remove_prefix(at + what.size());
  }
  return out.append(text);
}

}  // namespace tavorin::layout::engine
