// How a font pack manifest is read from YAML.
#pragma once

#include <tuple>

#include "tavorin/core/parse/read.h"
#include "tavorin/core/parse/records/style.h"
#include "tavorin/core/style/enums.h"
#include "tavorin/formatter/lang/manifest.h"

namespace tavorin::core::parse {

// Ties YAML keys to the members of one font face. PackManifest::face_specs supplies the face id
// when the family is absent.
template <>
struct Record<formatter::lang::fonts::FontFaceDecl> {
  using D = formatter::lang::fonts::FontFaceDecl;
  static constexpr std::string_view name = "FontFaceDecl";
  static constexpr auto fields = std::tuple{
      req("id", &D::id),
      req("file", &D::file),
      req("sha256", &D::sha256),
      opt("url", &D::url),
      opt("family", &D::family),
      def("weight", &D::weight),
      def("style", &D::style),
  };
};

// The top level of a manifest. Its faces are read through the record above. Keys are spelled as in
// the YAML, so "embeddingAttested" fills embedding_attested; renaming a key here changes the
// accepted file format, while renaming a member does not.
template <>
struct Record<formatter::lang::fonts::PackManifest> {
  using M = formatter::lang::fonts::PackManifest;
  static constexpr std::string_view name = "PackManifest";
  static constexpr auto fields = std::tuple{
      req("version", &M::version),
      req("license", &M::license),
      def("redistributable", &M::redistributable),
      def("embeddingAttested", &M::embedding_attested),
      req("faces", &M::faces),
  };
};

}  // namespace tavorin::core::parse
