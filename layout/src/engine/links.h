// The checks of link targets and document metadata texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tavorin::layout::engine::links {

inline constexpr std::size_t kMaxUrlBytes = 2048;
inline constexpr std::size_t kMaxMetaBytes = 2048;
inline constexpr std::size_t kMaxLanguageBytes = 64;

enum class LinkFault : std::uint8_t { Empty, TooLong, Unsupported };
// The trimmed URL, or why it cannot be used: empty, over 2048 bytes, or holding a
// control character or a scheme other than http:, https:, mailto: and tel:.
std::variant<std::string, LinkFault> check_link_url(std::string_view text);

enum class MetaFault : std::uint8_t { TooLong, ControlChars, NotLanguage };
// The trimmed text, or why it cannot be written: over 2048 bytes or holding a control
// character; a language tag over 64 bytes or holding other than A-Z, a-z, 0-9 and "-".
std::variant<std::string, MetaFault> check_meta_text(std::string_view text);
std::variant<std::string, MetaFault> check_meta_language(std::string_view text);

}  // namespace tavorin::layout::engine::links
