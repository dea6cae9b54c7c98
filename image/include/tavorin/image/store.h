// The images of one request, by asset key. Preparation fills the store before layout;
// layout and both renderers only read it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/image/svg/svg.h"

namespace tavorin::image::store {

enum class RasterFormat : std::uint8_t { Png, Jpeg, Gif, WebP };

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A raster kept encoded: the PDF renderer embeds the bytes, the PNG renderer decodes
// them when it draws. Width and height come from the header, both at least 1.
struct Raster {
  SharedBytes bytes;
  std::uint64_t width = 0, height = 0;
  RasterFormat format = RasterFormat::Png;
};

// An SVG image as the reader left it. Shared, because one source named by many rows is
// read once and stored under each row's key.
struct Svg {
  std::shared_ptr<const svg::SvgImage> image;

  const std::vector<svg::SvgPath>& paths() const { return image->paths; }
  const std::vector<std::string>& warnings() const { return image->warnings; }
  double width() const { return image->width; }
  double height() const { return image->height; }
};

using AssetKind = std::variant<Raster, Svg>;

struct Asset {
  std::string key;
  AssetKind kind;
};

class AssetStore {
 public:
  // The asset stored under `key`, or nullptr; never fails.
  const Asset* get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  // Stores the asset under a copy of its key, replacing one stored under an equal key.
  void insert(Asset asset);
  std::size_t size() const { return assets_.size(); }

 private:
  // Ordered by key: lookups stay logarithmic whatever keys a document chooses.
  std::map<std::string, Asset, std::less<>> assets_;
};

}  // namespace tavorin::image::store
