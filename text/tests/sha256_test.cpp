#include "font/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font/face_data.h"
#include "support/font_packs.h"

namespace tavorin::text::font {
namespace {

using testing::TempDir;

std::string hex(const Sha256Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Every length from none to five blocks, fed whole or in parts that leave partial
// blocks behind, alone and beside a stream of another length, against OpenSSL.
TEST(Sha256, MatchesOpenSslForEveryShortLength) {
  if (!has_sha_extensions()) GTEST_SKIP() << "the processor has no SHA extensions";
  std::mt19937_64 rng(7);
  const std::string a = random_bytes(rng, 5 * Sha256::kBlock + 1), b = random_bytes(rng, 5 * Sha256::kBlock + 1);
  for (std::size_t n = 0; n < a.size(); ++n) {
    const std::string_view x(a.data(), n), y(b.data(), a.size() - 1 - n);
    const std::string want_x = testing::sha256_hex(x), want_y = testing::sha256_hex(y);

    Sha256 whole;
    whole.update(bytes_of(x));
    EXPECT_EQ(hex(whole.finish()), want_x) << n;

    for (std::size_t part : {std::size_t{1}, std::size_t{63}, std::size_t{65}}) {
      Sha256 parts;
      for (std::size_t at = 0; at < n; at += part) parts.update(bytes_of(x.substr(at, part)));
      EXPECT_EQ(hex(parts.finish()), want_x) << n << " in parts of " << part;
    }

    // Split unevenly, so that each call meets partial blocks of different sizes.
    Sha256 sx, sy;
    const std::size_t cut_x = n / 3, cut_y = y.size() * 2 / 3;
    Sha256::update_pair(sx, bytes_of(x.substr(0, cut_x)), sy, bytes_of(y.substr(0, cut_y)));
    Sha256::update_pair(sx, bytes_of(x.substr(cut_x)), sy, bytes_of(y.substr(cut_y)));
    EXPECT_EQ(hex(sx.finish()), want_x) << n << " paired";
    EXPECT_EQ(hex(sy.finish()), want_y) << y.size() << " paired";
  }
}

// Seeded random contents of up to a few megabytes, two streams fed pieces of random
// lengths together, now and then one of them alone.
TEST(Sha256, MatchesOpenSslForLongRandomStreams) {
  if (!has_sha_extensions()) GTEST_SKIP() << "the processor has no SHA extensions";
  std::mt19937_64 rng(2024);
  for (int round = 0; round < 12; ++round) {
    const std::string a = random_bytes(rng, rng() % (std::size_t{3} << 20));
    const std::string b = random_bytes(rng, rng() % (std::size_t{3} << 20));
    Sha256 sa, sb;
    std::size_t at_a = 0, at_b = 0;
    while (at_a < a.size() || at_b < b.size()) {
      const std::size_t na = std::min<std::size_t>(a.size() - at_a, rng() % 300000);
      const std::size_t nb = std::min<std::size_t>(b.size() - at_b, rng() % 300000);
      switch (rng() % 4) {
        case 0:
          sa.update(bytes_of(std::string_view(a).substr(at_a, na)));
          at_a += na;
          break;
        case 1:
          Sha256::update_pair(sb, bytes_of(std::string_view(b).substr(at_b, nb)), sa,
                              bytes_of(std::string_view(a).substr(at_a, na)));
          at_a += na;
          at_b += nb;
          break;
        default:
          Sha256::update_pair(sa, bytes_of(std::string_view(a).substr(at_a, na)), sb,
                              bytes_of(std::string_view(b).substr(at_b, nb)));
          at_a += na;
          at_b += nb;
      }
    }
    EXPECT_EQ(hex(sa.finish()), testing::sha256_hex(a)) << round << ": " << a.size();
    EXPECT_EQ(hex(sb.finish()), testing::sha256_hex(b)) << round << ": " << b.size();
  }
}

// The digests of a load's files, each in its place whatever order they are hashed in,
// on the SHA extensions and with OpenSSL alone (as on a processor without them): files
// of no bytes, of less than a block, and of more than a piece of the hash.
TEST(Sha256, DigestsOfFilesOnEitherPath) {
  TempDir tmp;
  std::mt19937_64 rng(11);
  const std::vector<std::vector<std::size_t>> sets = {
      {},
      {100},
      {0, 1},
      {64, (std::size_t{5} << 20) + 3},
      {3, (std::size_t{2} << 20) - 1, (std::size_t{4} << 20) + 65, 0, (std::size_t{2} << 20) + 1, 4096},
  };
  int file = 0;
  for (const auto& sizes : sets) {
    std::vector<std::unique_ptr<Mapping>> mappings;
    std::vector<const Mapping*> views;
    std::vector<std::string> want;
    for (std::size_t size : sizes) {
      const std::string bytes = random_bytes(rng, size);
      const auto path = tmp / ("f" + std::to_string(file++));
      testing::write_file(path, bytes);
      auto opened = open_face_file(path, tmp.path());
      ASSERT_TRUE(opened) << opened.error().display();
      auto mapped = Mapping::map(*opened);
      ASSERT_TRUE(mapped) << mapped.error();
      views.push_back(mapped->get());
      mappings.push_back(std::move(*mapped));
      want.push_back(testing::sha256_hex(bytes));
    }
    for (DigestPath path : {DigestPath::automatic, DigestPath::openssl}) {
      const auto got = sha256_hex_each(views, path);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_TRUE(got[i]) << got[i].error();
        EXPECT_EQ(*got[i], want[i]) << "file " << i << " of " << sizes.size() << ", " << sizes[i] << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace tavorin::text::font
