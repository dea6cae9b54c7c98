// The faces loaded for one render or preview request: by face id and in load order,
// with the locale's default face and fallback families. Built once per request and
// only read afterwards, by layout and both renderers.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/formatter/lang/fonts.h"
#include "tavorin/text/font/error.h"
#include "tavorin/text/font/face.h"

namespace tavorin::text::font {

using formatter::lang::fonts::LocaleFonts;

// The faces for one style: the primary face first, then each distinct fallback face.
// The pointers are into the store that resolved the chain.
struct ResolvedChain {
  std::vector<const FontFace*> faces;
  const FontFace* primary() const { return faces.empty() ? nullptr : faces.front(); }
};

class FontStore {
 public:
  // A store that holds no face.
  FontStore();

  // Loads the faces of `specs` in order, on the calling thread: each file is read, its
  // SHA-256 compared with the declared one, parsed, and refused for restricted embedding
  // unless its pack attests the right to embed. A file named by several specs (by one
  // pack or two, under one path or another) is opened for each but read, hashed and
  // mapped once, and its faces share that one mapping. `fonts` is the locale's `fonts`
  // entry (null: the locale declares none) and `pack_id` the locale pack's id. The first
  // failure, in the order of `specs`, ends the call; then a default face that no spec
  // loaded fails it.
  static std::expected<FontStore, FontError> load_from_specs(std::vector<FaceSpec> specs, std::string_view pack_id,
                                                             const LocaleFonts* fonts);

  // In load order, which is the order of the face ids the renderers register.
  std::span<const FontFace> faces() const { return faces_; }
  const FontFace* face(std::string_view face_id) const;
  // The locale's default face; null only in a store that holds no face.
  const FontFace* default_face() const;
  // The locale's fallback families, in order.
  const std::vector<std::string>& fallback() const { return fallback_; }

  // Whether a loaded face carries exactly this family name.
  bool has_family(std::string_view family) const;
  // The face of the family (or, when no face carries that family, the face with that
  // id) that best matches the flags: both flags, then the style, then the weight, then
  // the family's first face; null when nothing matches the name.
  const FontFace* find(std::string_view family, bool bold, bool italic) const;
  // The primary face for the family (none: the default face's family; a family that
  // matches nothing: the default face), then each fallback family's face for the same
  // flags, each face at most once. A fallback family that matches nothing is skipped.
  ResolvedChain resolve_chain(std::optional<std::string_view> family, bool bold, bool italic) const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const FontFace* pick(const std::vector<std::size_t>& candidates, bool bold, bool italic,
                       std::size_t preferred) const;
  // Gives the spec's face id (and its family) the next face's index; false when the id
  // is taken already, whose first face keeps it.
  bool claim(const FaceSpec& spec);

  std::vector<FontFace> faces_;
  std::map<std::string, std::size_t, std::less<>> by_id_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> by_family_;
  std::size_t default_ = kNone;
  std::vector<std::string> fallback_;
};

}  // namespace tavorin::text::font
