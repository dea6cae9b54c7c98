// Signing and verifying a 10 MB PDF. Both should be dominated by hashing the file: compare
// the rates with `SHA256`, which hashes the same bytes and nothing else.
#include <benchmark/benchmark.h>

#include <ctime>

#include <openssl/evp.h>

#include "support/fixtures.h"
#include "tavorin/signing/sign.h"
#include "tavorin/verify/verify.h"

namespace {

using namespace tavorin;

// Made on first use and kept, so the benchmarks work on the same bytes. The padding alone is
// 10,000,000 bytes.
const std::string& big_pdf() {
  static const std::string pdf = testing::make_pdf({.padding = 10 * 1000 * 1000});
  return pdf;
}

// The key and certificate are read once, and callers ask for the signer before their loops, so
// loading them isn't timed. The reference points into the static result and stays valid.
const signing::LocalPemSigner& signer() {
  static const auto s = signing::LocalPemSigner::create(testing::bytes(testing::fixtures().text("rsa2048.key")),
                                                        std::nullopt,
                                                        testing::bytes(testing::fixtures().text("rsa2048.crt")));
  return *s;
}

void SHA256(benchmark::State& state) {
  const std::string& pdf = big_pdf();
  unsigned char out[32];
  for (auto _ : state) {
    unsigned len = 0;
    EVP_Digest(pdf.data(), pdf.size(), out, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pdf.size()));
}
BENCHMARK(SHA256)->Unit(benchmark::kMillisecond);

void SignDocument(benchmark::State& state) {
  const std::string& pdf = big_pdf();
  const auto& s = signer();
  for (auto _ : state) {
    auto out = signing::sign_document(testing::bytes(pdf), s, {});
    // Marks the run as failed, so that a failed signature doesn't pass as a timing.
    if (!out) state.SkipWithError(out.error().display().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pdf.size()));
}
BENCHMARK(SignDocument)->Unit(benchmark::kMillisecond);

void VerifyDocument(benchmark::State& state) {
  // Signed once before the loop, so only verification is timed.
  auto signed_pdf = signing::sign_document(testing::bytes(big_pdf()), signer(), {});
  // The signer's own certificate is the one trust anchor, so the report can be valid without
  // another issuer.
  auto anchors = verify::TrustAnchors::from_pem(testing::bytes(testing::fixtures().text("rsa2048.crt")));
  // One fixed time for all iterations, a day (86,400 s) ahead of the clock.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) + 86400;
  for (auto _ : state) {
    auto report = verify::verify_document_at(*signed_pdf, *anchors, now);
    if (!report || !report->valid()) state.SkipWithError("the signed file did not verify");
    benchmark::DoNotOptimize(report);
  }
  // Counts the signed file, which is what verification reads, not the smaller input.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * signed_pdf->size()));
}
BENCHMARK(VerifyDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
