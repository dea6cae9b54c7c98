// Indirect objects and the file they make: object numbers handed out in one place,
// dictionaries and arrays that close what they open, streams whose length the writer
// gives, and the classic cross-reference table and trailer over what was written.
//
// An object's contents are written by a callable handed the dictionary (or array) being
// written; the opener closes it once the callable returns, so no dictionary can be left
// open and every byte lands where the calls say. A fault the types cannot rule out (a
// reference taken and never written, an object written twice or inside another, a
// dictionary opened with the token writer and left open) is recorded and reported when
// the file is finished, so that a file with a dangling reference never leaves.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tavorin/expected.h"
#include "tavorin/pdf/writer.h"

namespace tavorin::pdf {

class Array;

// The entries of a dictionary being written. Made only by what opens the dictionary.
class Dict {
 public:
  Dict& name(std::string_view key, std::string_view value) { return entry(key).name(value), *this; }
  Dict& integer(std::string_view key, std::int64_t value) { return entry(key).integer(value), *this; }
  Dict& real(std::string_view key, double value, int decimals = kRealDecimals) {
    return entry(key).real(value, decimals), *this;
  }
  Dict& boolean(std::string_view key, bool value) { return entry(key).boolean(value), *this; }
  Dict& literal(std::string_view key, std::string_view bytes) { return entry(key).literal(bytes), *this; }
  Dict& hex(std::string_view key, std::string_view bytes) { return entry(key).hex(bytes), *this; }
  Dict& text(std::string_view key, std::string_view utf8) { return entry(key).text(utf8), *this; }
  Dict& ref(std::string_view key, Ref r) { return entry(key).ref(r), *this; }
  // A dictionary value, its entries written by `entries(Dict&)`.
  template <class Entries>
  Dict& dict(std::string_view key, Entries&& entries);
  // An array value, its items written by `items(Array&)`.
  template <class Items>
  Dict& array(std::string_view key, Items&& items);
  // An entry whose value is copied as an existing file wrote it: the key, a space, then
  // the value's bytes.
  Dict& copied(std::string_view key, std::string_view value) { return entry(key).raw(" ").raw(value), *this; }
  // Whole entries copied as an existing file wrote them.
  Dict& raw(std::string_view bytes) { return w_.raw(bytes), *this; }
  // The key of an entry whose one value the caller writes with the token writer, for a
  // value that needs the offsets of its bytes.
  Writer& entry(std::string_view key) { return w_.name(key); }
  std::uint64_t offset() const { return w_.offset(); }

 private:
  friend class Array;
  friend class File;
  explicit Dict(Writer& w) : w_(w) {}
  Writer& w_;
};

// The items of an array being written. Made only by what opens the array.
class Array {
 public:
  Array& name(std::string_view value) { return w_.name(value), *this; }
  Array& integer(std::int64_t value) { return w_.integer(value), *this; }
  Array& real(double value, int decimals = kRealDecimals) { return w_.real(value, decimals), *this; }
  Array& boolean(bool value) { return w_.boolean(value), *this; }
  Array& literal(std::string_view bytes) { return w_.literal(bytes), *this; }
  Array& hex(std::string_view bytes) { return w_.hex(bytes), *this; }
  Array& text(std::string_view utf8) { return w_.text(utf8), *this; }
  Array& ref(Ref r) { return w_.ref(r), *this; }
  template <class Entries>
  Array& dict(Entries&& entries) {
    w_.begin_dict();
    Dict d(w_);
    entries(d);
    w_.end_dict();
    return *this;
  }
  template <class Items>
  Array& array(Items&& items) {
    w_.begin_array();
    items(*this);
    w_.end_array();
    return *this;
  }
  // Items copied as an existing file wrote them, or room the caller fills in later.
  Array& raw(std::string_view bytes) { return w_.raw(bytes), *this; }
  std::uint64_t offset() const { return w_.offset(); }

 private:
  friend class Dict;
  friend class File;
  explicit Array(Writer& w) : w_(w) {}
  Writer& w_;
};

template <class Entries>
Dict& Dict::dict(std::string_view key, Entries&& entries) {
  w_.name(key).begin_dict();
  Dict d(w_);
  entries(d);
  w_.end_dict();
  return *this;
}

template <class Items>
Dict& Dict::array(std::string_view key, Items&& items) {
  w_.name(key).begin_array();
  Array a(w_);
  items(a);
  w_.end_array();
  return *this;
}

// What made a file unfit to finish: the first fault met, with the object it concerns.
struct FileError {
  enum class Kind {
    Unwritten,  // a number was taken and its object never written
    Rewritten,  // an object was written a second time
    Unnumbered, // an object was written under a number the file did not hand out
    Unclosed,   // an object ended with an array or a dictionary of it still open
    Nested,     // an object was begun while another was being written
  };
  Kind kind = Kind::Unwritten;
  std::uint32_t number = 0;

  std::string display() const;
  friend bool operator==(const FileError&, const FileError&) = default;
};

class File {
 public:
  // A complete file: objects numbered from 1, its cross-reference table headed by the
  // free entry 0.
  File() = default;
  // An incremental update appended to an existing file of `base` bytes whose objects are
  // numbered below `first`: its numbers are handed out from `first` on, and it may write
  // objects of the existing file again (their new revisions).
  static File update(std::uint64_t base, std::uint32_t first) { return File(base, first); }

  // "%PDF-<version>" and a comment line of bytes above 127, so transfer tools treat the
  // file as binary.
  void header(std::string_view version);

  // The next object number, for an object written now or later.
  Ref take() { return Ref{next_++}; }
  // One past the highest number handed out: the trailer's /Size.
  std::uint32_t size() const { return next_; }

  // "n 0 obj\n<<...>>\nendobj\n", the dictionary's entries written by `entries(Dict&)`.
  template <class Entries>
  void dict(Ref r, Entries&& entries) {
    begin_object(r);
    w_.begin_dict();
    Dict d(w_);
    entries(d);
    w_.end_dict();
    end_object(r);
  }
  // A stream object: the dictionary's entries written by `entries(Dict&)`, then /Length
  // (of `data`) and, unless `filter` is empty, /Filter, then the data.
  template <class Entries>
  void stream(Ref r, std::string_view data, std::string_view filter, Entries&& entries) {
    begin_object(r);
    w_.begin_dict();
    Dict d(w_);
    entries(d);
    end_stream(data, filter);
    end_object(r);
  }
  void stream(Ref r, std::string_view data, std::string_view filter) {
    stream(r, data, filter, [](Dict&) {});
  }
  // Bytes between objects, as they are (a line end after a file that lacks one).
  void raw(std::string_view bytes) { w_.raw(bytes); }

  // The classic cross-reference section over every object written (one subsection per
  // run of consecutive numbers, entry 0 first in a complete file), then the trailer:
  // /Size, /Root, the entries `entries(Dict&)` writes, and startxref. Refuses, writing
  // nothing, a file with a fault, or with a number handed out whose object was never
  // written.
  template <class Entries>
  std::expected<void, FileError> finish(Ref root, Entries&& entries) {
    if (auto checked = check(); !checked) return checked;
    const std::uint64_t at = xref();
    w_.raw("trailer\n").begin_dict();
    Dict d(w_);
    d.integer("Size", next_).ref("Root", root);
    entries(d);
    w_.end_dict();
    end_trailer(at);
    return {};
  }

  const std::string& bytes() const { return w_.bytes(); }
  std::string take_bytes() { return w_.take(); }
  std::uint64_t offset() const { return w_.offset(); }
  void reserve(std::size_t n) { w_.reserve(n); }

 private:
  File(std::uint64_t base, std::uint32_t first) : w_(base), first_(first), next_(first), complete_(false) {}
  void begin_object(Ref r);
  void end_object(Ref r);
  void end_stream(std::string_view data, std::string_view filter);
  void fault(FileError::Kind kind, std::uint32_t number);
  std::expected<void, FileError> check() const;
  std::uint64_t xref();
  void end_trailer(std::uint64_t xref_offset);

  Writer w_;
  std::uint32_t first_ = 1;  // the first number this file hands out
  std::uint32_t next_ = 1;
  bool complete_ = true;
  bool in_object_ = false;
  // Where each object written begins, by number.
  std::map<std::uint32_t, std::uint64_t> offsets_;
  std::optional<FileError> fault_;
};

}  // namespace tavorin::pdf
