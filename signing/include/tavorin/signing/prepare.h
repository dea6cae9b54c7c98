// The signature placeholder revision: one incremental update appended to the file.
#pragma once

#include <array>
#include <cstdint>

#include "tavorin/expected.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/errors.h"

namespace tavorin::signing {

// What the signing operations reserve for the DER container.
inline constexpr std::uint64_t kDefaultSignatureCapacity = 8192;
// The largest capacity an option may ask for.
inline constexpr std::uint64_t kMaxSignatureCapacity = 65536;

struct SignOptions {
  std::uint64_t capacity = kDefaultSignatureCapacity;  // DER bytes the window holds
};

struct PreparedSign {
  Bytes document;  // the input followed by the placeholder revision
  std::array<std::uint64_t, 4> byte_range{};
  // The /Contents window: `window_start` is the offset of "<", `window_end` the offset
  // after ">"; the signed bytes are everything else.
  std::uint64_t window_start = 0;
  std::uint64_t window_end = 0;
  std::array<std::uint8_t, 32> digest{};  // SHA-256 of the signed byte ranges

  // DER bytes the window holds: ((end - 1) - (start + 1)) / 2, or 0.
  std::uint64_t capacity() const;
};

// Appends the placeholder revision (a /Sig dictionary with /ByteRange and a /Contents
// window of 2 * capacity "0" digits, an invisible widget on the first page, a new
// /AcroForm with /SigFlags 3, new revisions of the catalog and the first page, a classic
// cross-reference section) and hashes the signed bytes. Depends only on the PDF bytes and
// the capacity.
std::expected<PreparedSign, SigningError> prepare_sign(ByteView pdf, const SignOptions& options);

// SHA-256 of the two ranges of a four-number byte range; the caller has checked the ranges
// lie inside `data`.
std::array<std::uint8_t, 32> digest_byte_ranges(ByteView data, const std::array<std::uint64_t, 4>& range);

}  // namespace tavorin::signing
