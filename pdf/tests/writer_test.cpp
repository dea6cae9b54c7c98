#include "tavorin/pdf/writer.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <zlib.h>

namespace tavorin::pdf {
namespace {

TEST(Tokens, AreWrittenInTheirShortestSafeForm) {
  struct Case {
    std::string expected;
    void (*write)(Writer&);
  };
  const Case cases[] = {
      {"/Type/Page", [](Writer& w) { w.name("Type").name("Page"); }},
      {"/A#20B#23#2F#28#29#3C#3E#5B#5D#7B#7D#25#E3#81#82", [](Writer& w) { w.name("A B#/()<>[]{}%\xE3\x81\x82"); }},
      {"/", [](Writer& w) { w.name(""); }},
      {"(a\\(b\\)c\\\\d\\r\\n\x01)", [](Writer& w) { w.literal("a(b)c\\d\r\n\x01"); }},
      {"<00FF7A>", [](Writer& w) { w.hex(std::string("\x00\xFF\x7A", 3)); }},
      // UTF-16BE with the mark; a character outside the basic plane as a surrogate pair;
      // a stray byte as U+FFFD.
      {"<FEFF0041304230D8D83DDE00FFFD>", [](Writer& w) { w.text("A\xE3\x81\x82\xE3\x83\x98\xF0\x9F\x98\x80\xFF"); }},
      {"<FEFF>", [](Writer& w) { w.text(""); }},
      {"/Size 3/Root 1 0 R/Kids[2 0 R 3 0 R]", [](Writer& w) {
         w.name("Size").integer(3).name("Root").ref(Ref{1}).name("Kids").begin_array().ref(Ref{2}).ref(Ref{3}).end_array();
       }},
      {"<</A true/B false/C null/D -7>>", [](Writer& w) {
         w.begin_dict().name("A").boolean(true).name("B").boolean(false).name("C").null().name("D").integer(-7).end_dict();
       }},
      // Content-stream operands and operators.
      {"1 0 0 -1 0 792 cm q 0.5 g Q", [](Writer& w) {
         w.integer(1).integer(0).integer(0).integer(-1).integer(0).real(792).op("cm").op("q").real(0.5).op("g").op("Q");
       }},
      {"[(a)-120<0001>]TJ", [](Writer& w) { w.begin_array().literal("a").integer(-120).hex(std::string("\0\1", 2)).end_array().op("TJ"); }},
  };
  for (const Case& c : cases) {
    Writer w;
    c.write(w);
    EXPECT_EQ(w.bytes(), c.expected);
  }
}

TEST(Tokens, RealsAreFixedShortAndNeverNegativeZero) {
  const std::pair<double, std::string> cases[] = {
      {0, "0"},          {-0.0, "0"},        {-0.00001, "0"},    {1, "1"},
      {-2.5, "-2.5"},    {0.1, "0.1"},       {1.0 / 3, "0.3333"}, {2.0 / 3, "0.6667"},
      {1e-5, "0"},       {595.2756, "595.2756"}, {1e12, "1000000000000"}, {-123456.78901, "-123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_real(v), text) << v;
  EXPECT_EQ(format_real(1.23456, 2), "1.23");
  EXPECT_EQ(format_real(0.999, 2), "1");
}

// Reals are written digit by digit when that is sure to give what to_chars does; every
// value must come out exactly as to_chars rounds it, halves and large values included.
TEST(Tokens, RealsMatchToCharsRounding) {
  auto reference = [](double v, int decimals) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, end);
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? std::string("0") : s;
  };
  std::vector<double> values = {0.5,     1.5,     2.5,      -0.5,     0.00005, 0.00015, 1.00005, -1.00005,
                                0.125,   0.0625,  999.99995, 1e-9,    5e-5,    109951162.7776, 109951162.7777,
                                -109951162.7777, 1099511627775.6, 4.5e15, 123.45675, 0.30000000000000004};
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    const double magnitude = std::pow(10.0, static_cast<double>(state % 15) - 4);
    values.push_back((state & 1 ? -1 : 1) * unit * magnitude);
    values.push_back(std::round(unit * 2e6) / 2e4 + 0.00005);  // on or next to a half of the last digit
  }
  // The writer puts its reals straight into the output, after the space a token before
  // them needs.
  for (double v : values)
    for (int decimals : {0, 1, 2, 3, 4, 6, 9}) {
      const std::string expected = reference(v, decimals);
      ASSERT_EQ(format_real(v, decimals), expected) << v << " " << decimals;
      Writer w;
      w.real(v, decimals).op("Tf").begin_array().real(v, decimals);
      ASSERT_EQ(w.bytes(), expected + " Tf[" + expected) << v << " " << decimals;
      // An operation writes its operands and operator as the tokens one by one would.
      Writer one, each, remembered;
      one.op("q").operation({v, -v, 1}, "cm", decimals).begin_array().operation({v}, "Tw", decimals);
      each.op("q").reals({v, -v, 1}, decimals).op("cm").begin_array().reals({v}, decimals).op("Tw");
      ASSERT_EQ(one.bytes(), each.bytes()) << v << " " << decimals;
      // A writer that remembers the digits it wrote writes a value met again, here and in
      // the writer it took them from, as it wrote it the first time.
      remembered.remember_reals();
      remembered.op("q").operation({v, -v, 1}, "cm", decimals);
      Writer next;
      next.remember_reals(remembered);
      next.op("q").operation({v, -v, 1}, "cm", decimals).begin_array().operation({v}, "Tw", decimals);
      ASSERT_EQ(remembered.bytes(), each.bytes().substr(0, remembered.bytes().size())) << v << " " << decimals;
      ASSERT_EQ(next.bytes(), each.bytes()) << v << " " << decimals;
      if (decimals == kRealDecimals)
        for (bool remember : {false, true}) {
          // Led by a pre-formed token and followed by bytes, a value met again found where
          // it was remembered.
          Writer led, apart;
          if (remember) led.remember_reals();
          led.op("q").operation("1 0 0 -1", {v, -v}, "Tm", "[(").raw(")]").operation("2", {v}, "w");
          apart.op("q").op("1 0 0 -1").operation({v, -v}, "Tm").raw("[()]").op("2").operation({v}, "w");
          ASSERT_EQ(led.bytes(), apart.bytes()) << v << " " << remember;
        }
    }
  // So do the moves and lines of a path, more of them than are written at a time.
  // A writer that remembers writes the same path twice, the second time from what it
  // remembered of the first.
  for (std::size_t i = 0; i + 40 <= values.size(); i += 40) {
    Writer batch, kept, each;
    kept.remember_reals();
    batch.op("q");
    kept.op("q");
    each.op("q");
    std::string ops;
    for (std::size_t k = 0; k < 20; ++k) {
      ops += k % 3 == 0 ? 'm' : 'l';
      each.operation({values[i + 2 * k], values[i + 2 * k + 1]}, ops.substr(k, 1));
    }
    batch.point_operations(std::span<const double>(values).subspan(i, 40), ops);
    ASSERT_EQ(batch.bytes(), each.bytes()) << i;
    for (int twice = 0; twice < 2; ++twice) kept.point_operations(std::span<const double>(values).subspan(i, 40), ops);
    ASSERT_EQ(kept.bytes(), each.bytes() + each.bytes().substr(1)) << i;
    // With a style before the points and the painting after them, as many as are written
    // in one go and more.
    for (std::size_t points : {std::size_t{5}, std::size_t{16}, std::size_t{20}}) {
      const std::span<const double> xy = std::span<const double>(values).subspan(i, 2 * points);
      Writer styled, apart;
      styled.remember_reals();
      styled.op("q").point_operations("q 0 G", xy, std::string_view(ops).substr(0, points), " h S Q");
      apart.op("q").op("q 0 G").point_operations(xy, std::string_view(ops).substr(0, points)).raw(" h S Q");
      ASSERT_EQ(styled.bytes(), apart.bytes()) << i << " " << points;
    }
  }
}

// Every level, and levels past either end (clamped), compresses and gives back the data;
// the same level gives the same bytes.
TEST(Flate, RoundTripsAndIsDeterministic) {
  std::string data;
  for (int i = 0; i < 2000; ++i) data += fmt::format("{} 0 0 1 {} {} cm\n", i % 7, i, i * 3);
  for (int level : {-3, 0, 1, 6, 9, 12, 40}) {
    auto a = flate(data, level);
    auto b = flate(data, level);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(*a, *b) << level;
    EXPECT_LT(a->size(), data.size() / 2) << level;
    std::string back(data.size(), '\0');
    uLongf n = back.size();
    const auto* packed = reinterpret_cast<const Bytef*>(a->data());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &n, packed, a->size()), Z_OK) << level;
    back.resize(n);
    EXPECT_EQ(back, data) << level;
  }
  auto empty = flate("");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->empty());
  // A compressor used again gives each stream what a fresh one would.
  Deflater d(9);
  std::string out;
  for (std::string_view s : {std::string_view(data), std::string_view("q Q"), std::string_view(data).substr(7)}) {
    ASSERT_TRUE(d.flate(s, out));
    EXPECT_EQ(out, *flate(s, 9));
  }
}

}  // namespace
}  // namespace tavorin::pdf
