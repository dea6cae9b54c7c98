// The request of render, preview and validate: the template text, the optional
// definitions and params texts, and the settings of the run. It owns copies of every
// value, so nothing refers to the caller's buffer once it is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/image/policy.h"

namespace tavorin::pipeline {

// A request the operation cannot run; the host sees the message as an invalid request.
struct RequestError {
  std::string message;
  const std::string& display() const { return message; }
};

struct Request {
  // The keys of the request document in declaration order (the order of its array form).
  static constexpr std::array<std::string_view, 12> kKeys = {
      "template",  "definitions", "params",            "lang",
      "fontDirs",  "localeDirs",  "assetsDir",         "assetMode",
      "allowDynamicImage", "denyDynamicImage", "scale", "pageIndex"};
  static constexpr std::size_t kImageListCap = 256;
  static constexpr double kMaxScale = 10.0;
  static constexpr double kDefaultScale = 2.0;

  std::string template_text;
  std::optional<std::string> definitions;
  std::optional<std::string> params;
  std::optional<std::string> lang;
  std::vector<std::filesystem::path> font_dirs;
  std::vector<std::filesystem::path> locale_dirs;
  std::optional<std::filesystem::path> assets_dir;
  std::optional<std::string> asset_mode;
  std::vector<std::string> allow_dynamic_image;
  std::vector<std::string> deny_dynamic_image;
  std::optional<double> scale;
  std::optional<std::uint64_t> page_index;

  // The list caps and the `scale` range, which hold for every operation.
  std::expected<void, RequestError> check() const;

  // The image policy of render and preview; a bad `assetMode` word is refused here,
  // when the image stage is reached, not when the request is read.
  std::expected<image::policy::AssetPolicy, RequestError> asset_policy() const;
};

}  // namespace tavorin::pipeline
