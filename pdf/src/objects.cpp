#include "tavorin/pdf/objects.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace tavorin::pdf {

std::string FileError::display() const {
  const std::string n = std::to_string(number);
  switch (kind) {
    case Kind::Unwritten:
      return "object " + n + " was given a number but never written";
    case Kind::Rewritten:
      return "object " + n + " was written twice";
    case Kind::Unnumbered:
      return "object " + n + " was written under a number the file did not hand out";
    case Kind::Unclosed:
      return "object " + n + " ends with an array or a dictionary left open";
    case Kind::Nested:
      return "object " + n + " was begun inside another object";
  }
  return {};
}

void File::header(std::string_view version) {
  w_.raw("%PDF-").raw(version).raw("\n%\xE2\xE3\xCF\xD3\n");
}

void File::fault(FileError::Kind kind, std::uint32_t number) {
  if (!fault_) fault_ = FileError{kind, number};
}

void File::begin_object(Ref r) {
  if (in_object_) fault(FileError::Kind::Nested, r.number);
  // A complete file writes only the numbers it handed out; an update may also write new
  // revisions of the objects of the file it updates, numbered below its first.
  if (r.number == 0 || r.number >= next_) fault(FileError::Kind::Unnumbered, r.number);
  if (!offsets_.try_emplace(r.number, w_.offset()).second) fault(FileError::Kind::Rewritten, r.number);
  in_object_ = true;
  w_.open_ = 0;
  w_.integer(r.number);
  w_.raw(" 0 obj\n");
}

void File::end_object(Ref r) {
  if (w_.open_ != 0) fault(FileError::Kind::Unclosed, r.number);
  in_object_ = false;
  w_.raw("\nendobj\n");
}

void File::end_stream(std::string_view data, std::string_view filter) {
  w_.name("Length").integer(static_cast<std::int64_t>(data.size()));
  if (!filter.empty()) w_.name("Filter").name(filter);
  w_.end_dict();
  w_.raw("\nstream\n").raw(data).raw("\nendstream");
}

std::expected<void, FileError> File::check() const {
  if (fault_) return std::unexpected(*fault_);
  // Every number handed out was written once (a number written twice is a fault of its
  // own): the objects from the first number on are exactly as many as the numbers.
  const auto from = offsets_.lower_bound(first_);
  if (static_cast<std::uint32_t>(std::distance(from, offsets_.end())) != next_ - first_) {
    std::uint32_t expected = first_;
    for (auto it = from; it != offsets_.end() && it->first == expected; ++it) ++expected;
    return std::unexpected(FileError{FileError::Kind::Unwritten, expected});
  }
  return {};
}

std::uint64_t File::xref() {
  std::uint64_t at = w_.offset();
  std::string& out = w_.out_;
  out += "xref\n";
  // One 20-byte entry: the offset in ten digits, then the generation and the kind.
  auto entry = [&](std::uint64_t offset, std::string_view tail) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, offset);
    (void)ec;
    auto n = static_cast<std::size_t>(end - digits);
    char field[10];
    std::fill(field, field + 10, '0');
    if (n <= 10) std::copy(digits, end, field + (10 - n));
    out.append(field, 10);
    out += tail;
  };
  auto subsection = [&](std::uint64_t first, std::uint64_t count) {
    w_.integer(static_cast<std::int64_t>(first)).integer(static_cast<std::int64_t>(count));
    out += '\n';
  };
  // The end of the run of consecutive numbers that starts at `it` with `number`.
  auto run_end = [&](auto it, std::uint32_t number) {
    while (it != offsets_.end() && it->first == number) {
      ++it;
      ++number;
    }
    return it;
  };
  auto it = offsets_.begin();
  if (complete_) {
    // Entry 0 leads the first subsection, joined by the objects numbered from 1 on.
    auto end = run_end(it, 1);
    subsection(0, 1 + static_cast<std::uint64_t>(std::distance(it, end)));
    entry(0, " 65535 f\r\n");
    for (; it != end; ++it) entry(it->second, " 00000 n\r\n");
  }
  while (it != offsets_.end()) {
    auto end = run_end(it, it->first);
    subsection(it->first, static_cast<std::uint64_t>(std::distance(it, end)));
    for (; it != end; ++it) entry(it->second, " 00000 n\r\n");
  }
  return at;
}

void File::end_trailer(std::uint64_t xref_offset) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, xref_offset);
  (void)ec;
  w_.raw("\nstartxref\n").raw(std::string_view(digits, static_cast<std::size_t>(end - digits))).raw("\n%%EOF\n");
}

}  // namespace tavorin::pdf
