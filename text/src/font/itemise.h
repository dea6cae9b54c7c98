// Itemising a text for shaping: ICU's properties of its characters, its grapheme
// clusters, the script each cluster is shaped with, the face of the chain that draws it,
// and the segments of one face and one writing system that HarfBuzz shapes one by one.
#pragma once

#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "font/shaping.h"

namespace tavorin::text::font {

inline bool default_ignorable(char32_t c) { return char_props(c).ignorable; }

// The script each cluster is shaped with: a common or inherited one takes the script
// before it, or at the start the first real script after it.
void run_scripts(std::span<const hb_script_t> own, std::vector<hb_script_t>& out);
std::vector<hb_script_t> run_scripts(std::span<const hb_script_t> own);

// Scripts whose HarfBuzz shaping reads nothing of the text around a run but its own
// glyphs (no joining from context): a run cut from a longer one shapes the same where
// HarfBuzz marks the cut safe.
inline bool context_free(hb_script_t s) {
  switch (s) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
      return true;
    default:
      return false;
  }
}

// Han, hiragana and katakana are one writing system: they share a run, shaped with the
// script of its first character as HarfBuzz itself would guess it, rather than a run
// for every change between kanji and kana.
inline hb_script_t script_group(hb_script_t s) {
  return s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA ? HB_SCRIPT_HAN : s;
}

// The end of the stretch of one face and one writing system that starts at cluster `start`,
// no further than the first cut past it (`cuts` ascending, counted from `offset`).
inline std::size_t segment_end(std::span<const std::uint32_t> face_of, std::span<const hb_script_t> scripts,
                               std::size_t start, std::span<const std::uint32_t> cuts = {}, std::size_t offset = 0) {
  std::size_t limit = face_of.size();
  if (!cuts.empty()) {
    const auto cut = std::upper_bound(cuts.begin(), cuts.end(), start + offset);
    if (cut != cuts.end()) limit = std::min(limit, *cut - offset);
  }
  const std::uint32_t face = face_of[start];
  const hb_script_t group = script_group(scripts[start]);
  // Kana and kanji take turns in Japanese prose: the group is compared as a mask, with
  // no branch on which script a character has.
  const auto same_group = [group](hb_script_t s) {
    const bool kana = (s == HB_SCRIPT_HIRAGANA) | (s == HB_SCRIPT_KATAKANA);
    return (kana ? HB_SCRIPT_HAN : s) == group;
  };
  std::size_t end = start + 1;
  while (end < limit && (face_of[end] == face) & same_group(scripts[end])) ++end;
  return end;
}

// The text as far as shaping reads it (see kMaxShapedBytes), cut at a character's start.
inline std::string_view clipped(std::string_view text) {
  if (text.size() <= kMaxShapedBytes) return text;
  std::size_t n = kMaxShapedBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// What shaping finds in a text before HarfBuzz sees it.
struct Analysis {
  std::vector<std::uint32_t> bounds;  // grapheme clusters
  bool lone = false;
  std::vector<char32_t> bases;
  std::vector<std::uint32_t> face_of;
  std::vector<MissingAt> unfaced;  // characters no face has
  std::vector<hb_script_t> own;
  std::vector<hb_script_t> scripts;
  std::vector<std::uint32_t> cuts;  // clusters a longer one was cut at
};

// The analysis of `text` with the chain's `faces`: in one pass where every character is a
// cluster of its own of break class Other, else as analyse_general finds it, with the
// same result.
Analysis analyse(ShapingContext::Impl& ctx, std::span<FaceEntry* const> faces, std::string_view text);
// The analysis found step by step: the grapheme clusters first, then each cluster's base,
// script and face, then the run scripts.
Analysis analyse_general(ShapingContext::Impl& ctx, std::span<FaceEntry* const> faces, std::string_view text);
// The analysis a record was shaped from.
Analysis analysis_of(const ShapingRecord& r);

}  // namespace tavorin::text::font
