/*
 * Reads a `textCombineUpright` value, which is the keyword `none` or `all`, or a map with the
 * single key `digits` and a count from 2 to 4. The kind of the input picks the branch, and each
 * failure comes back as an unexpected result built by the input itself. The template body lives
 * here, so the instantiations at the end name the input types it can be linked for.
 */
#include "tavorin/core/style/writing.h"

#include <fmt/format.h>

#include "tavorin/core/geometry/length.h"

namespace tavorin::core::parse {

using style::TextCombineUpright;

template <class In>
Result<TextCombineUpright> Reader<TextCombineUpright>::read(const In& in) {
  constexpr std::string_view kDigits[] = {"digits"};
  auto refuse = [&](std::string message) -> Result<TextCombineUpright> {
    return std::unexpected(in.fail(std::move(message)));
  };
  // Tested ahead of the kind, so a tagged value gets the type error even where its text would be a
  // valid keyword.
  if (tagged_value(in)) return refuse(msg::invalid_type(describe_value(in), style::kTextCombineExpected));
  switch (in.kind()) {
    case Kind::Str:
      if (in.text() == "none") return TextCombineUpright::none();
      if (in.text() == "all") return TextCombineUpright::all();
      return refuse(fmt::format("unknown textCombineUpright keyword `{}`; use `none`, `all`, or `{{ digits: N }}`",
                                in.text()));
    case Kind::Map: {
      // Separates two failures: a key that is not text is a type error, and a text other than
      // `digits` is an unknown field.
      auto key_is_digits = [&](std::size_t i) -> Status {
        auto key = key_text(in, i);
        if (!key) return std::unexpected(fail_key(in, i, msg::invalid_type(in.key(i).describe(), "field identifier")));
        if (*key != "digits") return std::unexpected(fail_key(in, i, msg::unknown_field(*key, kDigits)));
        return {};
      };
      if (in.size() == 0) return placed(in, refuse(msg::missing_field("digits")));
      if (auto s = key_is_digits(0); !s) return placed(in, Result<TextCombineUpright>(std::unexpected(s.error())));
      // The count is read before the map's size is looked at, so a bad count is reported even when
      // a second key follows.
      auto count = with_value(in, 0, [](const In& v) { return Reader<std::uint8_t>::read(v); });
      if (!count) return placed(in, Result<TextCombineUpright>(std::unexpected(std::move(count.error()))));
      // A second key is refused before the count is tested.
      if (in.size() > 1) {
        // `digits` twice gives the duplicate error, while `digits` followed by another name gives
        // the unknown field error. A third key is never looked at.
        if (auto s = key_is_digits(1); !s) return placed(in, Result<TextCombineUpright>(std::unexpected(s.error())));
        return placed(in, refuse(msg::duplicate_field("digits")));
      }
      // 2, 3 and 4 pass; 1 and 5 are well-formed numbers but are refused here.
      if (*count < 2 || *count > 4) return refuse(fmt::format("textCombineUpright digits must be 2..=4, got {}", *count));
      return TextCombineUpright::digits_of(*count);
    }
    default: return refuse(msg::invalid_type(describe_value(in), style::kTextCombineExpected));
  }
}

template Result<TextCombineUpright> Reader<TextCombineUpright>::read<StreamIn>(const StreamIn&);
template Result<TextCombineUpright> Reader<TextCombineUpright>::read<BufferedIn>(const BufferedIn&);
template Result<TextCombineUpright> Reader<TextCombineUpright>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
