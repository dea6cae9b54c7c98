/*
 * Verifies the one signature of a PDF and reports four outcomes: signature, coverage, certificate
 * validity and trust chain. The document is read, the signature dictionary is found through the
 * form's field tree, and its /Contents digits are decoded and given to parse_container; trouble on
 * this path returns a VerifyError and no report. After that, a failing check is recorded in the
 * report and the remaining ones still run. Validity and chain are judged at the same moment,
 * passed in as `now`, which verify_document takes from the system clock. The finished report can
 * be reduced to its first failure or written as JSON.
 */
#include "tavorin/verify/verify.h"

#include <chrono>
#include <ctime>
#include <set>

#include <fmt/format.h>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "tavorin/diagnostics/reading.h"
#include "tavorin/signing/ossl.h"
#include "tavorin/signing/pdf.h"
#include "tavorin/signing/prepare.h"
#include "tavorin/verify/container.h"

namespace tavorin::verify {
namespace {

namespace ossl = signing::ossl;
namespace pdf = signing::pdf;
using diagnostics::reading::hex_value;
using pdf::Object;

// Caps the array entries queued from /Fields and /Kids, not just the fields actually visited.
constexpr std::size_t kMaxFormNodes = 10'000;
// Entries of /Fields have depth 0, so a field at depth 32 is still read and one at depth 33 is
// refused.
constexpr int kMaxFieldDepth = 32;

// Carries an error of the PDF layer over as a VerifyError, so a damaged document stays
// distinguishable from a malformed signature.
std::unexpected<VerifyError> doc_error(signing::SigningError e) { return std::unexpected(VerifyError::from(std::move(e))); }

// The signature dictionary of the one signed signature field, found through the
// catalog's /AcroForm.
std::expected<Object, VerifyError> find_signature(const pdf::Document& doc, const Object& catalog) {
  const Object* form_ref = catalog.get("AcroForm");
  // A document without a form, or a form without /Fields, is simply unsigned. Only an entry of the
  // wrong type counts as malformed.
  if (!form_ref) return std::unexpected(VerifyError::no_signature());
  auto form = doc.resolve(*form_ref);
  if (!form) return doc_error(form.error());
  if (!form->is(Object::Kind::Dictionary)) return std::unexpected(VerifyError::malformed("/AcroForm is not a dictionary"));
  const Object* fields_ref = form->get("Fields");
  if (!fields_ref) return std::unexpected(VerifyError::no_signature());
  auto fields = doc.resolve(*fields_ref);
  if (!fields) return doc_error(fields.error());
  if (!fields->is(Object::Kind::Array)) return std::unexpected(VerifyError::malformed("/Fields is not an array"));

  struct Pending {
    Object node;
    bool sig_type;  // /FT /Sig given here or inherited from a parent field
    int depth;
  };
  std::size_t nodes = fields->items.size();
  if (nodes > kMaxFormNodes) return std::unexpected(VerifyError::limit("form fields", kMaxFormNodes));
  // An explicit stack replaces recursion, so nesting costs no call depth. Entries are pushed in
  // reverse, so they are popped in the order the array lists them.
  std::vector<Pending> stack;
  for (auto it = fields->items.rbegin(); it != fields->items.rend(); ++it) stack.push_back({*it, false, 0});
  std::set<std::int64_t> visited;
  std::vector<Object> signatures;
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    if (p.depth > kMaxFieldDepth) return std::unexpected(VerifyError::limit("form field depth", kMaxFieldDepth));
    // insert().second is false for a number already seen, which stops loops as well as fields
    // shared by two parents. If object 10 lists itself in /Kids, its second pop ends the walk.
    // Direct dictionaries have no object number and are bounded by the node and depth caps.
    if (p.node.is(Object::Kind::Reference) && !visited.insert(p.node.integer).second)
      return std::unexpected(VerifyError::malformed(fmt::format("the form field tree visits object {} twice", p.node.integer)));
    auto field = doc.resolve(p.node);
    if (!field) return doc_error(field.error());
    if (!field->is(Object::Kind::Dictionary)) return std::unexpected(VerifyError::malformed("a form field is not a dictionary"));
    bool sig_type = p.sig_type;
    // A field's own /FT replaces the inherited type in both directions: under a /Sig parent, a kid
    // with /FT /Tx is no signature field, and its own kids inherit that.
    if (const Object* ft = field->get("FT")) sig_type = ft->is_name("Sig");
    const Object* v = field->get("V");
    // A signature field with no value or a null value is an unsigned placeholder and does not
    // count.
    if (sig_type && v && !v->is(Object::Kind::Null)) {
      // Signed fields are counted, not distinct dictionaries: two fields pointing at the same
      // signature object are refused as well.
      if (signatures.size() >= 1) {
        return std::unexpected(VerifyError::unsupported("the document carries more than one signature; only a single signature is verified"));
      }
      auto sig = doc.resolve(*v);
      if (!sig) return doc_error(sig.error());
      signatures.push_back(std::move(*sig));
    }
    if (const Object* kids_ref = field->get("Kids")) {
      auto kids = doc.resolve(*kids_ref);
      if (!kids) return doc_error(kids.error());
      if (!kids->is(Object::Kind::Array)) return std::unexpected(VerifyError::malformed("/Kids of a form field is not an array"));
      // Counted when queued, so fields sharing one large /Kids array cannot queue without bound.
      nodes += kids->items.size();
      if (nodes > kMaxFormNodes) return std::unexpected(VerifyError::limit("form fields", kMaxFormNodes));
      for (auto it = kids->items.rbegin(); it != kids->items.rend(); ++it) stack.push_back({*it, sig_type, p.depth + 1});
    }
  }
  if (signatures.empty()) return std::unexpected(VerifyError::no_signature());
  return std::move(signatures.front());
}

// The /Contents window exactly as written: "<", an even number of hexadecimal digits, ">".
std::expected<signing::Bytes, VerifyError> contents_bytes(ByteView file, const Object& contents) {
  // begin and end are file offsets of the token with its delimiters. The length test must come
  // before the file access and the subtraction below, where a token shorter than two bytes would
  // wrap around.
  if (!contents.is(Object::Kind::String) || contents.end - contents.begin < 2 || file[contents.begin] != '<')
    return std::unexpected(VerifyError::malformed("/Contents is not a hexadecimal string"));
  // Drops the delimiters: a token from 100 to 110 gives the 8 digits starting at 101.
  ByteView digits = file.subspan(contents.begin + 1, contents.end - contents.begin - 2);
  // The cap is in bytes, hence twice as many digits. Testing it here keeps the allocation below
  // bounded; zero padding counts towards it.
  if (digits.size() > 2 * kMaxContainerBytes)
    return std::unexpected(VerifyError::limit("signature container bytes", kMaxContainerBytes));
  // PDF allows white space inside hexadecimal strings, but here it is refused, so that every two
  // characters stand for one byte.
  for (std::uint8_t c : digits)
    if (hex_value(c) < 0) return std::unexpected(VerifyError::malformed("the /Contents window holds a character that is not a hexadecimal digit"));
  if (digits.size() % 2 != 0) return std::unexpected(VerifyError::malformed("the /Contents window holds an odd number of hexadecimal digits"));
  // The first digit of a pair is the high half: \"82\" gives 8 * 16 + 2 = 130.
  signing::Bytes out(digits.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]));
  return out;
}

std::string format_time(const ASN1_TIME* t) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(t, &tm) != 1) return "an unreadable time";
  // tm_year counts from 1900 and tm_mon from 0, so 121 and 0 print as 2021-01.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

CheckOutcome check_validity(const signing::Certificate& cert, std::int64_t now) {
  ossl::ClearErrors clear;
  const ASN1_TIME* not_before = X509_get0_notBefore(cert.get());
  const ASN1_TIME* not_after = X509_get0_notAfter(cert.get());
  auto t = static_cast<time_t>(now);
  int before = ASN1_TIME_cmp_time_t(not_before, t);
  int after = ASN1_TIME_cmp_time_t(not_after, t);
  // OpenSSL returns -2 when a time cannot be compared. This test has to come first, since -2 for
  // the end date would otherwise read as expired. A result of 0 passes, so both end points belong
  // to the period.
  if (before == -2 || after == -2) return CheckOutcome::fail("the signer certificate's validity period cannot be read");
  if (before > 0)
    return CheckOutcome::fail(fmt::format("the signer certificate is not valid before {}", format_time(not_before)));
  if (after < 0) return CheckOutcome::fail(fmt::format("the signer certificate expired at {}", format_time(not_after)));
  return CheckOutcome::pass();
}

CheckOutcome check_chain(const SignedContainer& c, const TrustAnchors& anchors, std::int64_t now) {
  ossl::ClearErrors clear;
  ossl::Store store(X509_STORE_new());
  ossl::StoreCtx ctx(X509_STORE_CTX_new());
  ossl::X509Stack untrusted(sk_X509_new_null());
  if (!store || !ctx || !untrusted) return CheckOutcome::fail("the trust chain could not be checked");
  // Trust comes from this store alone. The certificates found in the container go into a separate
  // stack, which OpenSSL uses only to build a path.
  for (const signing::Certificate& a : anchors.certificates())
    if (X509_STORE_add_cert(store.get(), a.get()) != 1) ERR_clear_error();  // a duplicate anchor is harmless
  // The leaf is passed to the context on its own, so it is left out here. sk_X509_push takes no
  // reference, so the container must outlive the stack.
  for (std::size_t i = 0; i < c.certificates.size(); ++i)
    if (i != c.signer) sk_X509_push(untrusted.get(), c.certificates[i].get());
  const signing::Certificate& leaf = c.certificates[c.signer];
  if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1)
    return CheckOutcome::fail("the trust chain could not be checked");
  // X509_STORE_CTX_init sets up the parameters afresh, so the time and the flag must be set after
  // it. The context owns the returned pointer.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // Without this OpenSSL would use the current time and ignore the moment the caller asked about.
  // An expired signer certificate can therefore fail here as well as in check_validity.
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(now));
  // Every certificate handed in as an anchor is trusted as such, a CA below the root too.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_verify_cert(ctx.get()) == 1) return CheckOutcome::pass();
  int err = X509_STORE_CTX_get_error(ctx.get());
  return CheckOutcome::fail(
      fmt::format("the signer certificate does not chain to a trust anchor: {}", X509_verify_cert_error_string(err)));
}

}  // namespace

// The order decides which problem is named when several checks fail: an expired certificate is
// reported as certificate_validity even if the chain failed over the same date. The result points
// into the report's own reason string, so the report must outlive it.
std::optional<FailedCheck> first_failed_check(const VerificationReport& r) {
  if (!r.signature.passed) return FailedCheck{"signature", &r.signature.reason};
  if (!r.coverage.passed) return FailedCheck{"coverage", &r.coverage.reason};
  if (!r.certificate_validity.passed) return FailedCheck{"certificate_validity", &r.certificate_validity.reason};
  if (!r.trust_chain.passed) return FailedCheck{"trust_chain", &r.trust_chain.reason};
  return std::nullopt;
}

json::Value to_json(const VerificationReport& r) {
  // The reason appears only for a failed check. Keys are added in alphabetical order, the order in
  // which the tests compare the written text.
  auto check = [](const CheckOutcome& c) {
    json::Object o;
    if (c.passed) {
      o.emplace("status", "passed");
    } else {
      o.emplace("reason", c.reason);
      o.emplace("status", "failed");
    }
    return json::Value(std::move(o));
  };
  json::Array not_checked;
  for (std::string_view s : kNotChecked) not_checked.emplace_back(s);
  json::Object o;
  o.emplace("certificateValidity", check(r.certificate_validity));
  o.emplace("coverage", check(r.coverage));
  o.emplace("notChecked", std::move(not_checked));
  o.emplace("signature", check(r.signature));
  o.emplace("trustChain", check(r.trust_chain));
  o.emplace("valid", r.valid());
  return json::Value(std::move(o));
}

std::expected<VerificationReport, VerifyError> verify_document(ByteView pdf_bytes, const TrustAnchors& anchors) {
  auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which is raised to 0.
  std::int64_t now = std::max<std::int64_t>(0, since_epoch.count());
  return verify_document_at(pdf_bytes, anchors, now);
}

std::expected<VerificationReport, VerifyError> verify_document_at(ByteView file, const TrustAnchors& anchors,
                                                                  std::int64_t now) {
  auto doc = pdf::Document::read(file);
  if (!doc) return doc_error(doc.error());
  auto catalog = doc->catalog();
  if (!catalog) return doc_error(catalog.error());
  auto sig = find_signature(*doc, catalog->second);
  if (!sig) return std::unexpected(sig.error());
  if (!sig->is(Object::Kind::Dictionary)) return std::unexpected(VerifyError::malformed("the signature value is not a dictionary"));

  const Object* sub_filter = sig->get("SubFilter");
  if (!sub_filter || !(sub_filter->is_name("adbe.pkcs7.detached") || sub_filter->is_name("ETSI.CAdES.detached")))
    return std::unexpected(VerifyError::unsupported("the signature's /SubFilter is not /adbe.pkcs7.detached"));
  const Object* range_obj = sig->get("ByteRange");
  // The entry is not resolved, so an indirect reference fails this type test like any other wrong
  // type.
  if (!range_obj || !range_obj->is(Object::Kind::Array) || range_obj->items.size() != 4)
    return std::unexpected(VerifyError::malformed("/ByteRange is not an array of four integers"));
  std::array<std::uint64_t, 4> range{};
  for (std::size_t i = 0; i < 4; ++i) {
    const Object& v = range_obj->items[i];
    if (!v.is(Object::Kind::Integer) || v.integer < 0)
      return std::unexpected(VerifyError::malformed("/ByteRange is not an array of four non-negative integers"));
    range[i] = static_cast<std::uint64_t>(v.integer);
  }
  const Object* contents = sig->get("Contents");
  if (!contents) return std::unexpected(VerifyError::malformed("the signature has no /Contents"));
  auto der = contents_bytes(file, *contents);
  if (!der) return std::unexpected(der.error());
  // The decoded window still carries its zero padding, which parse_container accepts.
  auto container = parse_container(*der);
  if (!container) return std::unexpected(container.error());
  const signing::Certificate& signer = container->certificates[container->signer];

  VerificationReport report;
  // In the test below each start is compared with the size first, so size minus start cannot go
  // below zero. For a file of 1000 bytes, the range 0 400 600 400 is just inside, since 400 <=
  // 1000 - 600.
  const std::uint64_t size = file.size();
  // Ranges stay within 2^63 here, so these sums cannot wrap.
  bool inside = range[0] <= size && range[1] <= size - range[0] && range[2] <= size && range[3] <= size - range[2];

  // Two links are needed: the key signs only the attributes, and the message digest among them
  // ties those to the file's bytes. Hashing comes last because it needs ranges inside the file. If
  // no branch is taken, the outcome keeps its initial passed state.
  if (!signer.verifies(container->algorithm, container->signed_attributes, container->signature)) {
    report.signature = CheckOutcome::fail("the signature over the signed attributes does not verify with the signer certificate's public key");
  } else if (!inside) {
    report.signature = CheckOutcome::fail("the byte range reaches past the end of the file, so the signed bytes cannot be hashed");
  } else if (signing::digest_byte_ranges(file, range) != container->message_digest) {
    report.signature = CheckOutcome::fail("the signed bytes do not match the signature's message digest: the document was changed after it was signed");
  }

  // Once the first start is known to be 0, range[1] is also where the first part ends. With
  // /Contents at 400 to 600 in a file of 1000 bytes, only 0 400 600 400 passes: the parts are
  // ordered, 600 + 400 reaches the end, and the gap is exactly the token. A wider gap would leave
  // bytes out of the hash unnoticed.
  if (range[0] != 0) {
    report.coverage = CheckOutcome::fail("the signed bytes do not start at the beginning of the file");
  } else if (!inside || range[1] > range[2]) {
    report.coverage = CheckOutcome::fail("the byte range is not two ordered ranges inside the file");
  } else if (range[2] + range[3] != size) {
    report.coverage = CheckOutcome::fail(fmt::format(
        "the signed bytes end at byte {} but the file has {} bytes: the bytes after them are not covered by the signature",
        range[2] + range[3], size));
  } else if (range[1] != contents->begin || range[2] != contents->end) {
    report.coverage = CheckOutcome::fail("the unsigned gap of the byte range is not exactly the signature's /Contents value");
  }

  // These run even when the signature or coverage has failed, so one report shows every problem.
  report.certificate_validity = check_validity(signer, now);
  report.trust_chain = check_chain(*container, anchors, now);
  return report;
}

}  // namespace tavorin::verify
