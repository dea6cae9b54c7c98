/*
 * Turns PEM text into a set of trust anchors and renders verification errors as text. Loading is
 * all or nothing: one certificate block that fails to decode or parse ends it with an error, and
 * no partial set is returned. Each error carries a kind, and the message is chosen by that kind
 * from the fields that go with it.
 */
#include <algorithm>

#include <fmt/format.h>

#include "tavorin/signing/pem.h"
#include "tavorin/verify/verify.h"

namespace tavorin::verify {

std::expected<TrustAnchors, VerifyError> TrustAnchors::from_pem(ByteView pem) {
  std::string_view text = signing::as_text(pem);
  std::size_t opened = signing::count_pem_begin_lines(text, "CERTIFICATE");
  // Counting BEGIN lines first refuses 65 certificates before decoding one; exactly 64 pass.
  if (opened > kMaxTrustAnchors) return std::unexpected(VerifyError::limit("trust anchors", kMaxTrustAnchors));
  bool blank = std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  });
  // Empty text ends here too, since all_of is true for an empty range.
  if (blank) return std::unexpected(VerifyError::no_trust_anchor());
  TrustAnchors anchors;
  for (const signing::PemBlock& block : signing::pem_blocks(text, 4096)) {
    if (block.label != "CERTIFICATE") continue;
    signing::Bytes der;
    if (block.has_headers || !signing::pem_base64_decode(block.body, der)) return std::unexpected(VerifyError::bad_anchors());
    auto cert = signing::Certificate::from_der(der);
    if (!cert) return std::unexpected(VerifyError::bad_anchors());
    anchors.certificates_.push_back(std::move(*cert));
  }
  // A BEGIN CERTIFICATE line whose block never closes cannot be read.
  if (anchors.certificates_.size() < opened) return std::unexpected(VerifyError::bad_anchors());
  // The list can be empty here only when opened is 0, so non-blank text with no certificate block
  // reports a missing anchor, not bad ones.
  if (anchors.certificates_.empty()) return std::unexpected(VerifyError::no_trust_anchor());
  return anchors;
}

VerifyError VerifyError::from(signing::SigningError e) {
  VerifyError v = make(Kind::Document, {});
  // The detail stays empty for this kind; display() takes its text from the stored error.
  v.document = std::move(e);
  return v;
}

std::string VerifyError::display() const {
  switch (kind) {
    case Kind::Document:
      return document ? document->display() : std::string();
    case Kind::NoSignature:
      return "the document carries no signature";
    case Kind::Unsupported:
      return fmt::format("unsupported signature structure: {}", detail);
    case Kind::Malformed:
      return fmt::format("malformed signature: {}", detail);
    case Kind::Limit:
      return fmt::format("limit exceeded while reading the signature: {} (cap {})", detail, cap);
    case Kind::NoTrustAnchor:
      return "no trust anchor was supplied; verification needs at least one certificate to trust";
    case Kind::BadAnchors:
      return "the trust-anchor file is not PEM text containing `CERTIFICATE` blocks";
  }
  return {};
}

}  // namespace tavorin::verify
