// The PDF token writer shared by the renderer and the signing revision writer: names,
// strings, numbers, arrays, dictionaries and references, the compression of streams, and
// references to indirect objects. Indirect objects, their numbers and the file they make
// are written through `File` (objects.h); the same token writer builds page content
// streams, whose operands and operators follow the same rules.
//
// Tokens are separated by one space only where both sides are regular characters, so the
// output is compact and depends on nothing but the calls made.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tavorin/expected.h"

namespace tavorin::pdf {

// Digits after the point of a real written with the default precision: a ten-thousandth
// of a point is far below what any device shows.
inline constexpr int kRealDecimals = 4;

// The filter of the streams `flate` compresses.
inline constexpr std::string_view kFlateDecode = "FlateDecode";

// `v` in fixed notation with at most `decimals` digits after the point, trailing zeros and
// a bare point dropped, never an exponent and never "-0". A value that is not finite is
// written as 0 so the file stays well-formed.
std::string format_real(double v, int decimals = kRealDecimals);

// UTF-16BE with the byte-order mark FE FF, as a PDF text string holds it; invalid UTF-8
// becomes U+FFFD.
std::string utf16be_text(std::string_view utf8);

// How hard Flate works, from 1 (fastest) to 12 (smallest); out-of-range levels are
// clamped. The default suits streams of no particular kind (ToUnicode maps); the levels
// of the kinds a document is made of were chosen by timing each level against the size
// it gives on real documents.
inline constexpr int kFlateLevel = 6;
// Page and form content, nearly all of a document's compression time: operators and glyph
// strings that repeat from line to line, which the fastest level's matching already
// shrinks to within about a percent of the default, in half the time.
inline constexpr int kContentFlateLevel = 1;
// Font programs, up to hundreds of kilobytes for a subset of thousands of glyphs: past
// this level the time grows by a third for a few tenths of a percent of the size.
inline constexpr int kFontFlateLevel = 6;
// Predicted raster rows: the first level whose output is as small as zlib's default
// makes it; the size falls slowly beyond it while the time climbs fast.
inline constexpr int kImageFlateLevel = 7;

// `data` compressed in the zlib format that /FlateDecode reads; the same bytes at the
// same level give the same output. Fails only when the compressor cannot be set up.
std::expected<std::string, std::string> flate(std::string_view data, int level = kFlateLevel);

// One compressor for many streams in turn: each comes out as `flate` would make it at the
// same level, but the compressor is set up once instead of once a stream, and the caller's
// buffer is reused.
class Deflater {
 public:
  explicit Deflater(int level = kFlateLevel);
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater();
  // `data` compressed into `out`, which it replaces.
  std::expected<void, std::string> flate(std::string_view data, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// An indirect object, by its number (generation 0). The file hands references out
// (`File::take`) before their objects are written, so an object can refer to one written
// after it; a number read from an existing file names one of its objects.
struct Ref {
  std::uint32_t number = 0;  // 0: no object
  explicit operator bool() const { return number != 0; }
  friend bool operator==(Ref, Ref) = default;
};

class Writer {
 public:
  // `base` is the file offset of the first byte this writer produces: non-zero when the
  // output is appended to an existing file as an incremental update.
  explicit Writer(std::uint64_t base = 0);
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  ~Writer();

  // Keeps the digits of the last reals written with the default decimals, for a stream
  // whose coordinates recur (the rows and borders of a page): a value met again is copied
  // instead of being formatted anew. The bytes are the same either way.
  void remember_reals();
  // The same with what `other` remembers, taken from it: the digits of a value are the
  // same in any stream.
  void remember_reals(Writer& other);

  const std::string& bytes() const { return out_; }
  std::string take() { return std::move(out_); }
  std::size_t size() const { return out_.size(); }
  std::uint64_t offset() const { return base_ + out_.size(); }
  void reserve(std::size_t n) { out_.reserve(n); }
  // Takes back everything written from offset `n` (counted as `size` counts) on, for a
  // caller that reopens what it closed last; a larger `n` changes nothing.
  void truncate(std::size_t n) {
    if (n < out_.size()) out_.resize(n);
  }

  // Tokens.
  Writer& name(std::string_view name);  // "/" and the name, #xx escapes where needed
  Writer& integer(std::int64_t v);
  Writer& real(double v, int decimals = kRealDecimals);
  // Reals one after another, each as `real` writes it: the operands of one operator.
  Writer& reals(std::initializer_list<double> values, int decimals = kRealDecimals);
  // The operands and the operator of one operation, as `reals(values, decimals).op(op)`
  // writes them, in one go.
  Writer& operation(std::initializer_list<double> values, std::string_view op, int decimals = kRealDecimals);
  // The same after a pre-formed token of leading operands, as `op(lead)` writes it.
  // `tail` follows as `raw` writes it: the operation and what comes after it (a text run's
  // glyph string after its position) in one reservation.
  Writer& operation(std::string_view lead, std::initializer_list<double> values, std::string_view op,
                    std::string_view tail = {});
  // Operations of two operands one after another (the moves and lines of a path), each
  // as `operation({x, y}, op)` writes it, in one go: `ops[i]` is a one-character operator.
  Writer& point_operations(std::span<const double> xy, std::string_view ops);
  // The same after `lead` as `op(lead)` writes it and before `tail` as `raw(tail)` writes
  // it: a path with its style before it and its painting after it.
  Writer& point_operations(std::string_view lead, std::span<const double> xy, std::string_view ops, std::string_view tail);
  Writer& boolean(bool v);
  Writer& null();
  Writer& literal(std::string_view bytes);  // (...) with \ escapes
  Writer& hex(std::string_view bytes);      // <...> upper-case digits
  Writer& text(std::string_view utf8);      // a text string: UTF-16BE with BOM, hex form
  Writer& ref(Ref r);                       // "n 0 R"
  // An operator or another pre-formed token, separated like every token.
  Writer& op(std::string_view token);
  // Bytes as they are, with no separator: for text copied from an existing file or
  // layout the caller fixes itself.
  Writer& raw(std::string_view bytes);
  // Arrays and dictionaries opened and not closed yet are counted, so that the object
  // they belong to can tell it ends with one left open (see `File`). A content stream
  // opens and closes its own (TJ arrays, property lists) with these.
  Writer& begin_array();
  Writer& end_array();
  Writer& begin_dict();
  Writer& end_dict();

 private:
  friend class File;
  // `n` > 0 bytes of one token, after the one space it needs when both it and what is
  // there end and start with a regular character.
  void token(const char* chars, std::size_t n);
  // The digits of `v`, scaled to `n` with the default decimals, at `o`; past them.
  char* default_real(double v, std::int64_t n, char* o);
  // The digits of `v` with the default decimals at `o`, as remembered or when `v` is
  // written directly; past them, or null for a value `real_chars` must write.
  char* direct_real(double v, char* o);
  // The same for a value not remembered.
  char* scaled_real(double v, char* o);

  struct RealMemo;
  std::unique_ptr<RealMemo> memo_;
  std::uint64_t base_ = 0;
  std::string out_;
  int open_ = 0;
};

}  // namespace tavorin::pdf
