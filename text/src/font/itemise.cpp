#include "font/itemise.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <mutex>

namespace tavorin::text::font {

namespace {

// Spaces HarfBuzz sets with the face's space glyph at their own width when the face
// has no glyph of their own.
bool space_fallback(char32_t c) { return c != U'\u1680' && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

// HarfBuzz's script for ICU's, by the ISO 15924 code both use; built once.
hb_script_t hb_script_of(UScriptCode code) {
  static const std::vector<hb_script_t> table = [] {
    const int limit = u_getIntPropertyMaxValue(UCHAR_SCRIPT) + 1;
    std::vector<hb_script_t> t(static_cast<std::size_t>(limit), HB_SCRIPT_COMMON);
    for (int c = 0; c < limit; ++c) {
      const auto code = static_cast<UScriptCode>(c);
      if (code == USCRIPT_COMMON || code == USCRIPT_INHERITED) continue;
      if (const char* name = uscript_getShortName(code))
        t[static_cast<std::size_t>(c)] = hb_script_from_string(name, -1);
    }
    return t;
  }();
  const auto at = static_cast<std::size_t>(code);
  return code >= 0 && at < table.size() ? table[at] : HB_SCRIPT_COMMON;
}

CharProps props_from_icu(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  CharProps p{};
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode code = uscript_getScript(u, &status);
  if (U_FAILURE(status)) code = USCRIPT_COMMON;
  p.script = hb_script_of(code);
  p.grapheme_other = u_getIntPropertyValue(u, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
  p.ignorable = u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
  const auto lb = static_cast<ULineBreak>(u_getIntPropertyValue(u, UCHAR_LINE_BREAK));
  p.separator = lb == U_LB_MANDATORY_BREAK || lb == U_LB_CARRIAGE_RETURN || lb == U_LB_LINE_FEED || lb == U_LB_NEXT_LINE;
  switch (lb) {
    case U_LB_IDEOGRAPHIC:
      p.line = LineClass::Ideographic;
      break;
    case U_LB_OPEN_PUNCTUATION:
      p.line = LineClass::Opening;
      break;
    case U_LB_CLOSE_PUNCTUATION:
    case U_LB_CLOSE_PARENTHESIS:
    case U_LB_EXCLAMATION:
    case U_LB_NONSTARTER:
    case U_LB_BREAK_AFTER:
      p.line = LineClass::Closing;
      break;
    case U_LB_CONDITIONAL_JAPANESE_STARTER:
      p.line = LineClass::Starter;
      break;
    default:
      p.line = LineClass::Other;
  }
  if (c == U'\u301C' || c == U'\u30A0') p.line = LineClass::Other;
  p.mark = mark_class(c);
  p.hangable = is_hangable(c);
  switch (u_charType(u)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      p.plain = false;
      break;
    default:
      // A fraction slash sets the digits around it as a fraction; U+FFFD also stands for
      // ill-formed bytes.
      p.plain = p.grapheme_other && !p.ignorable && u_getCombiningClass(u) == 0 &&
                !u_hasBinaryProperty(u, UCHAR_VARIATION_SELECTOR) && c != U'\u2044' && c != U'\u2215' &&
                c != U'\uFFFD';
  }
  status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposition;
  p.decomposes = U_FAILURE(status) || nfd->getRawDecomposition(u, decomposition);
  return p;
}

}  // namespace

constinit CharTable char_table{};

[[gnu::noinline]] CharProps char_props_filling(char32_t c) {
  if (c >= 0x10000) return props_from_icu(c);
  const std::size_t page = c >> 8;
  std::call_once(char_table.filled[page], [page] {
    for (std::size_t i = 0; i < 256; ++i) {
      char_table.pages[page][i] = props_from_icu(static_cast<char32_t>(page << 8 | i));
      char_table.lines[page][i] = char_table.pages[page][i].line;
    }
    char_table.ready[page].store(true, std::memory_order_release);
  });
  return char_table.pages[page][c & 0xFF];
}

void run_scripts(std::span<const hb_script_t> own, std::vector<hb_script_t>& out) {
  out.assign(own.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  std::size_t leading = own.size();
  for (std::size_t k = 0; k < own.size(); ++k) {
    if (own[k] != HB_SCRIPT_COMMON) {
      if (last == HB_SCRIPT_COMMON) leading = k;
      last = own[k];
    }
    out[k] = last;
  }
  if (leading < own.size())
    for (std::size_t k = 0; k < leading; ++k) out[k] = out[leading];
}

std::vector<hb_script_t> run_scripts(std::span<const hb_script_t> own) {
  std::vector<hb_script_t> out;
  run_scripts(own, out);
  return out;
}

bool line_separator(char32_t c) { return char_props(c).separator; }

bool invisible(char32_t c) { return default_ignorable(c); }

char32_t code_point_at(std::string_view text, std::size_t at) {
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT_OR_FFFD(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  return static_cast<char32_t>(c);
}

char32_t code_point_before(std::string_view text, std::size_t at) {
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_PREV_OR_FFFD(text.data(), 0, i, c);
  return static_cast<char32_t>(c);
}

std::vector<std::uint32_t> grapheme_bounds(ShapingContext::Impl& ctx, std::string_view text, bool* lone,
                                           std::vector<char32_t>* bases, std::vector<std::uint32_t>* cuts) {
  text = clipped(text);
  std::vector<std::uint32_t> bounds{0};
  if (lone) *lone = false;
  if (bases) bases->clear();
  if (cuts) cuts->clear();
  if (text.empty()) return bounds;
  // Between two characters of the break class Other (most of any prose) every rule but
  // the last passes, so each stands alone: ICU's iterator is needed only when a text holds
  // a character of another class (a mark, a joiner, a control, Hangul jamo, a flag).
  {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    bool plain = true;
    // As many entries as characters, but for ill-formed sequences.
    const std::uint32_t characters = lead_bytes(text);
    bounds.reserve(characters + 1);
    if (bases) bases->reserve(characters);
    while (i < n && plain) {
      const char32_t c = next_code_point(text.data(), i, n);
      plain = c < 0x80 ? c >= 0x20 && c < 0x7F : char_props(c).grapheme_other;
      bounds.push_back(static_cast<std::uint32_t>(i));
      if (bases) bases->push_back(c);
    }
    if (lone) *lone = plain;
    if (plain) return bounds;
    bounds.assign(1, 0);
    if (bases) bases->clear();
  }
  icu::BreakIterator* it = ctx.graphemes();
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (it && U_SUCCESS(status)) it->setText(&ut, status);
  if (it && U_SUCCESS(status)) {
    for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
      // A cluster of more bytes than the most characters may hold more characters.
      if (static_cast<std::uint32_t>(p) - bounds.back() > kMaxClusterCharacters) {
        std::int32_t i = static_cast<std::int32_t>(bounds.back());
        std::size_t count = 0;
        while (i < p) {
          U8_FWD_1(text.data(), i, p);
          if (++count == kMaxClusterCharacters && i < p) {
            if (cuts) cuts->push_back(static_cast<std::uint32_t>(bounds.size()));
            bounds.push_back(static_cast<std::uint32_t>(i));
            count = 0;
          }
        }
      }
      bounds.push_back(static_cast<std::uint32_t>(p));
    }
  } else {
    // Without ICU's iterator every code point stands alone.
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    while (i < n) {
      U8_FWD_1(text.data(), i, n);
      bounds.push_back(static_cast<std::uint32_t>(i));
    }
  }
  utext_close(&ut);
  if (bounds.back() != text.size()) bounds.push_back(static_cast<std::uint32_t>(text.size()));
  return bounds;
}

namespace {

// The face of the chain that draws `base`, a visible character, noting it when none does.
[[gnu::noinline]] std::uint32_t face_for(std::span<FaceEntry* const> faces, char32_t base, std::uint32_t at,
                       std::vector<MissingAt>& unfaced) {
  std::size_t f = 0;
  while (f < faces.size() && !faces[f]->has(base)) ++f;
  if (f == faces.size() && space_fallback(base)) {
    f = 0;
    while (f < faces.size() && !faces[f]->has(U' ')) ++f;
  }
  if (f == faces.size()) {
    f = 0;
    if (!line_separator(base)) unfaced.push_back({at, base});
  }
  return static_cast<std::uint32_t>(f);
}

// The analysis of a text whose every character is a grapheme cluster of its own of break
// class Other (most of any prose), found in one pass that reads each character's
// properties once: its bounds, base, script, face and run script together. False, `a`
// left to be overwritten, at the first character of another class.
bool analyse_lone(std::span<FaceEntry* const> faces, std::string_view text, Analysis& a) {
  const auto n = static_cast<std::int32_t>(text.size());
  if (n == 0 || faces.empty()) return false;
  const std::uint32_t characters = lead_bytes(text);  // as grapheme_bounds counts them
  // Sized first and written through pointers held here: the calls for faces would make
  // the compiler read a vector's end back after each.
  a.bounds.resize(characters + 1);
  a.bases.resize(characters);
  a.face_of.resize(characters);
  a.own.resize(characters);
  a.scripts.resize(characters);
  std::uint32_t* const bounds = a.bounds.data();
  char32_t* const bases = a.bases.data();
  std::uint32_t* const face_of = a.face_of.data();
  hb_script_t* const own = a.own.data();
  hb_script_t* const scripts = a.scripts.data();
  bounds[0] = 0;
  // As run_scripts: a common script takes the real one before it, the leading ones the
  // first real one.
  hb_script_t last = HB_SCRIPT_COMMON;
  std::size_t leading = SIZE_MAX;
  std::size_t k = 0;
  for (std::int32_t i = 0; i < n; ++k) {
    // A byte that continues no sequence reads as a U+FFFD of its own, uncounted: such
    // text is left to the steps.
    if (k == characters) return false;
    const std::uint32_t at = static_cast<std::uint32_t>(i);
    const char32_t c = next_code_point(text.data(), i, n);
    CharProps asked;
    const CharProps* known = char_props_known(c);
    if (!known) [[unlikely]] {
      asked = char_props_filling(c);
      known = &asked;
    }
    const CharProps& props = *known;
    if (c < 0x80 ? c < 0x20 || c >= 0x7F : !props.grapheme_other) return false;
    bounds[k + 1] = static_cast<std::uint32_t>(i);
    bases[k] = c;
    own[k] = props.script;
    if (props.script != HB_SCRIPT_COMMON) {
      if (last == HB_SCRIPT_COMMON) leading = k;
      last = props.script;
    }
    scripts[k] = last;
    // An invisible character stays in the run before it; nothing draws it.
    // Nearly every character is the first face's: asked here, the call left for the rest.
    face_of[k] = props.ignorable          ? (k > 0 ? face_of[k - 1] : 0)
                 : faces.front()->has(c) ? 0
                                         : face_for(faces, c, at, a.unfaced);
  }
  if (leading != SIZE_MAX)
    for (std::size_t j = 0; j < leading; ++j) scripts[j] = scripts[leading];
  // Fewer when an ill-formed sequence of several bytes reads as one U+FFFD.
  a.bounds.resize(k + 1);
  a.bases.resize(k);
  a.face_of.resize(k);
  a.own.resize(k);
  a.scripts.resize(k);
  a.lone = true;
  return true;
}

}  // namespace

Analysis analyse(ShapingContext::Impl& ctx, std::span<FaceEntry* const> faces, std::string_view text) {
  {
    Analysis a;
    if (analyse_lone(faces, clipped(text), a)) return a;
  }
  return analyse_general(ctx, faces, text);
}

Analysis analyse_general(ShapingContext::Impl& ctx, std::span<FaceEntry* const> faces, std::string_view text) {
  Analysis a;
  // Where every character is a cluster of its own, the scan for clusters read the bases.
  a.bounds = grapheme_bounds(ctx, text, &a.lone, &a.bases, &a.cuts);
  const std::size_t n = a.bounds.size() - 1;
  const bool read = a.bases.size() == n;
  a.bases.resize(n);
  a.face_of.assign(n, 0);
  a.own.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const char32_t base = read ? a.bases[k] : code_point_at(text, a.bounds[k]);
    a.bases[k] = base;
    const CharProps props = char_props(base);
    a.own[k] = props.script;
    // An invisible character stays in the run before it; nothing draws it.
    if (props.ignorable) {
      a.face_of[k] = k > 0 ? a.face_of[k - 1] : 0;
      continue;
    }
    a.face_of[k] = face_for(faces, base, a.bounds[k], a.unfaced);
  }
  a.scripts = run_scripts(a.own);
  return a;
}

Analysis analysis_of(const ShapingRecord& r) {
  return {r.bounds, r.lone_graphemes, r.bases, r.face_of, r.unfaced, r.own_scripts, run_scripts(r.own_scripts), r.cuts};
}

}  // namespace tavorin::text::font
