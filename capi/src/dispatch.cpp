#include "tavorin/capi/dispatch.h"

#include <optional>
#include <span>

#include "ops/ops.h"
#include "ops/sign/sign.h"
#include "tavorin.h"
#include "tavorin/capi/engine_stack.h"
#include "tavorin/capi/request_reader.h"
#include "tavorin/capi/overload.h"

namespace tavorin::capi {
namespace {

std::string_view as_text(Buffer b) {
  return b.len ? std::string_view(reinterpret_cast<const char*>(b.data), b.len) : std::string_view();
}

std::span<const std::uint8_t> as_bytes(Buffer b) {
  return b.len ? std::span<const std::uint8_t>(b.data, b.len) : std::span<const std::uint8_t>();
}

// Null pointer, then cap (the numbers tavorin.h gives hosts; a length equal to its cap is
// accepted); the first failing test ends the call.
std::optional<Failure> check(Buffer b, std::string_view name, std::uint64_t cap) {
  if (!b.data) return Failure(NullArgument{name});
  if (b.len > cap) return Failure(TooLarge{name, b.len, cap});
  return std::nullopt;
}

std::optional<Failure> check_utf8(Buffer b, std::string_view name) {
  if (!diagnostics::valid_utf8(as_text(b))) return Failure(InvalidUtf8{name});
  return std::nullopt;
}

#define TAVORIN_CHECK(expr)                                  \
  do {                                                       \
    if (auto failed_ = (expr)) return std::unexpected(std::move(*failed_)); \
  } while (0)

Outcome run_request(const RequestWork& w) {
  TAVORIN_CHECK(check(w.request, "request", TAVORIN_REQUEST_CAP));
  // A request read to its end is valid UTF-8: its reader checks the characters of every
  // string, and takes nothing but ASCII outside them. Only a text it refuses is checked
  // on its own, so that a text that is not UTF-8 is refused as such whatever else is wrong.
  auto request = read_request(as_text(w.request));
  if (!request) {
    TAVORIN_CHECK(check_utf8(w.request, "request"));
    return std::unexpected(Failure(InvalidRequest{std::move(request).error()}));
  }
  switch (w.op) {
    case DocumentOp::Render: return ops::render(*request);
    case DocumentOp::Preview: return ops::preview(*request);
    case DocumentOp::Validate: break;
  }
  return ops::validate(*request);
}

Outcome run_sign(const SignWork& w) {
  TAVORIN_CHECK(check(w.pdf, "pdf", TAVORIN_PDF_CAP));
  TAVORIN_CHECK(check(w.key, "key", TAVORIN_KEY_CAP));
  TAVORIN_CHECK(check(w.certificate, "certificate", TAVORIN_CERTIFICATE_CAP));
  // A null passphrase pointer means no passphrase, whatever its length.
  std::optional<std::span<const std::uint8_t>> passphrase;
  if (w.passphrase.data) {
    if (w.passphrase.len > TAVORIN_PASSPHRASE_CAP) {
      return std::unexpected(Failure(TooLarge{"passphrase", w.passphrase.len, TAVORIN_PASSPHRASE_CAP}));
    }
    passphrase = as_bytes(w.passphrase);
  }
  return ops::sign::run(as_bytes(w.pdf), as_bytes(w.key), as_bytes(w.certificate), passphrase);
}

// The algorithm word is tested before the document is read.
std::expected<ops::sign::Algorithm, Failure> algorithm_of(Buffer b) {
  auto a = signing::parse_algorithm(as_text(b));
  if (!a) return std::unexpected(Failure(InvalidRequest{std::string(ops::sign::kAlgorithmMessage)}));
  return *a;
}

Outcome run_sign_prepare(const SignPrepareWork& w) {
  TAVORIN_CHECK(check(w.pdf, "pdf", TAVORIN_PDF_CAP));
  TAVORIN_CHECK(check(w.certificate, "certificate", TAVORIN_CERTIFICATE_CAP));
  TAVORIN_CHECK(check(w.algorithm, "algorithm", TAVORIN_ALGORITHM_CAP));
  TAVORIN_CHECK(check_utf8(w.algorithm, "algorithm"));
  auto algorithm = algorithm_of(w.algorithm);
  if (!algorithm) return std::unexpected(std::move(algorithm).error());
  return ops::sign::prepare(as_bytes(w.pdf), as_bytes(w.certificate), *algorithm);
}

Outcome run_sign_complete(const SignCompleteWork& w) {
  TAVORIN_CHECK(check(w.pdf, "pdf", TAVORIN_PDF_CAP));
  TAVORIN_CHECK(check(w.certificate, "certificate", TAVORIN_CERTIFICATE_CAP));
  TAVORIN_CHECK(check(w.algorithm, "algorithm", TAVORIN_ALGORITHM_CAP));
  TAVORIN_CHECK(check(w.signature, "signature", TAVORIN_SIGNATURE_CAP));
  TAVORIN_CHECK(check_utf8(w.algorithm, "algorithm"));
  auto algorithm = algorithm_of(w.algorithm);
  if (!algorithm) return std::unexpected(std::move(algorithm).error());
  if (w.signature.len == 0) {
    return std::unexpected(Failure(InvalidRequest{std::string(ops::sign::kEmptySignatureMessage)}));
  }
  return ops::sign::complete(as_bytes(w.pdf), as_bytes(w.certificate), *algorithm, as_bytes(w.signature));
}

Outcome run_verify(const VerifyWork& w) {
  TAVORIN_CHECK(check(w.pdf, "pdf", TAVORIN_PDF_CAP));
  TAVORIN_CHECK(check(w.anchors, "anchors", TAVORIN_ANCHORS_CAP));
  return ops::sign::verify(as_bytes(w.pdf), as_bytes(w.anchors));
}

#undef TAVORIN_CHECK

}  // namespace

Outcome run(const Work& work) {
  return std::visit(Overload{
                        [](const EngineInfoWork&) { return ops::engine_info(); },
                        [](const RequestWork& w) { return run_request(w); },
                        [](const SignWork& w) { return run_sign(w); },
                        [](const SignPrepareWork& w) { return run_sign_prepare(w); },
                        [](const SignCompleteWork& w) { return run_sign_complete(w); },
                        [](const VerifyWork& w) { return run_verify(w); },
                    },
                    work);
}

namespace {

struct Call {
  const Work* work;
  TavorinResult* result = nullptr;
  std::uint32_t status = TAVORIN_OK;
};

// The call on the engine's stack. The guard is inside: no fault leaves this function.
void run_call(void* p) noexcept {
  Call& c = *static_cast<Call*>(p);
  try {
    std::uint32_t status = TAVORIN_OK;
    // The failure is made into its record inside the guard too; only a panic's record is
    // made outside it.
    Outcome outcome = shield_result([&]() -> Outcome {
      Outcome o = run(*c.work);
      if (o) return o;
      status = o.error().status();
      return std::move(o.error()).into_result();
    });
    if (!outcome) {
      status = outcome.error().status();
      outcome = std::move(outcome.error()).into_result();
    }
    c.result = new TavorinResult(std::move(*outcome));
    c.status = status;
  } catch (...) {
    // Only memory runs out here: the panic's own record could not be built.
    c.result = exhausted_result();
    c.status = TAVORIN_PANIC;
  }
}

}  // namespace

TavorinResult* exhausted_result() noexcept {
  static TavorinResult record;  // constant-initialized: nothing to allocate
  return &record;
}

std::uint32_t deliver(TavorinResult** out, const Work& work, std::size_t stack_bytes) noexcept {
  if (!out) return TAVORIN_NULL_ARGUMENT;
  *out = nullptr;
  Call call{&work};
  if (!run_on_own_stack(stack_bytes, run_call, &call)) {
    try {
      Failure f(Panic{std::string(kNoStackMessage)});
      *out = new TavorinResult(std::move(f).into_result());
    } catch (...) {
      *out = exhausted_result();
    }
    return TAVORIN_PANIC;
  }
  *out = call.result;
  return call.status;
}

}  // namespace tavorin::capi
