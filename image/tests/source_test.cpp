// Source texts: classification, data URIs and Base64.
#include "tavorin/image/source.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace tavorin::image::source {
namespace {

using testing::Bytes;

// Feeds source texts to classify and data URIs to decode_data_uri, and pins both the results and
// the exact error texts. The two steps are tested apart: classify trims the text and picks a form
// from its prefix without judging whether the rest is usable, so a bare `data:` is already a data
// URI. decode_data_uri then checks the header, the estimated size and the payload, and yields
// either raw bytes or SVG text. Its second argument is the byte cap, kept at 100 where size is not
// the point.
TEST(Source, Classify) {
  const std::tuple<std::string_view, Form, std::string_view> cases[] = {
      {"\n  <svg/>", Form::Markup, "<svg/>"},
      {"\u3000<svg/>\u00a0", Form::Markup, "<svg/>"},  // any Unicode white space is trimmed
      {"data:", Form::DataUri, "data:"},
      {" data:image/png;base64,AAAA ", Form::DataUri, "data:image/png;base64,AAAA"},
      {"data", Form::Path, "data"},
      {"DATA:x", Form::Path, "DATA:x"},
      {"https://", Form::Remote, "https://"},
      {"http://x/a.png", Form::Remote, "http://x/a.png"},
      {"http:/", Form::Path, "http:/"},
      {"HTTPS://x", Form::Path, "HTTPS://x"},
      {"  logo.png ", Form::Path, "logo.png"},
      {"", Form::Path, ""},
      {" \t", Form::Path, ""},
  };
  for (const auto& [text, form, trimmed] : cases) {
    const ImageSource s = classify(text);
    EXPECT_EQ(s.form, form) << text;
    EXPECT_EQ(s.text, trimmed) << text;
  }
}

TEST(Source, DataUris) {
  auto raw = decode_data_uri("data:image/png;base64,AAEC", 100);
  ASSERT_TRUE(raw);
  // The symbols A, A, E, C stand for 0, 0, 4, 2; their 24 bits regroup into the bytes 0, 1, 2.
  EXPECT_EQ(std::get<RawBytes>(*raw).bytes, (Bytes{0, 1, 2}));
  // The mixed case shows that the media type is matched without regard to case, unlike the
  // `base64` marker, whose upper-case form is refused below.
  const std::string svg = "data:image/SVG+XML;base64," + testing::base64(testing::as_bytes("<svg/>"));
  EXPECT_EQ(std::get<SvgText>(*decode_data_uri(svg, 100)).text, "<svg/>");
  // A parameter makes it some other media type: the content decides.
  EXPECT_TRUE(std::holds_alternative<RawBytes>(*decode_data_uri(
      "data:image/svg+xml;charset=utf-8;base64," + testing::base64(testing::as_bytes("<svg/>")), 100)));
  // An empty media type and an empty payload are both accepted and come out as raw bytes, not as
  // an error.
  EXPECT_TRUE(std::holds_alternative<RawBytes>(*decode_data_uri("data:;base64,", 100)));

  // Offsets count from zero within the payload, not within the whole URI. `/w==` decodes to the
  // single byte 0xFF, which cannot occur in UTF-8. In `QR==` the R is 010001, and one output byte
  // needs just its top two bits, so the low four must be zero and are not.
  const std::pair<std::string, std::string_view> bad[] = {
      {"nodata:x", "unsupported or malformed image data: not a data URI"},
      {"data:image/png;base64", "unsupported or malformed image data: data URI has no `,` separator"},
      {"data:image/png;BASE64,AAAA", "unsupported or malformed image data: only base64 data URIs are supported"},
      {"data:image/svg+xml,%3Csvg%2F%3E", "unsupported or malformed image data: only base64 data URIs are supported"},
      {"data:base64,AAAA", "unsupported or malformed image data: only base64 data URIs are supported"},
      {"data:image/svg+xml;base64,/w==", "unsupported or malformed image data: svg payload is not valid UTF-8"},
      {"data:x;base64,AA AA",
       "unsupported or malformed image data: invalid base64 payload: invalid byte 0x20 at offset 2"},
      {"data:x;base64,AA-_",
       "unsupported or malformed image data: invalid base64 payload: invalid byte 0x2D at offset 2"},
      {"data:x;base64,AAA", "unsupported or malformed image data: invalid base64 payload: invalid length 3"},
      {"data:x;base64,AA=A",
       "unsupported or malformed image data: invalid base64 payload: invalid padding at offset 2"},
      {"data:x;base64,A===",
       "unsupported or malformed image data: invalid base64 payload: invalid padding at offset 1"},
      {"data:x;base64,QR==",
       "unsupported or malformed image data: invalid base64 payload: invalid last symbol `R` at offset 1: its unused "
       "bits "
       "are not zero"},
  };
  for (const auto& [text, message] : bad) EXPECT_EQ(decode_data_uri(text, 100).error().display(), message) << text;
}

// The size is estimated from the payload's length and refused before anything is
// decoded: these payloads are not even Base64.
TEST(Source, DataUriCapComesFirst) {
  const std::uint64_t cap = 8'388'608;
  // Four symbols give three bytes: 11184812 / 4 * 3 = 8388609, one byte over the cap.
  const std::string over = "data:image/png;base64," + std::string(11'184'812, '!');
  EXPECT_EQ(decode_data_uri(over, cap).error().display(),
            "image data is 8388609 bytes which exceeds the 8388608 byte cap");
  // One group of four fewer gives 8388606, the largest multiple of three within the cap. The text
  // now reaches the decoder, which is why the error changes to the first bad byte.
  const std::string at = "data:image/png;base64," + std::string(11'184'808, '!');
  EXPECT_EQ(decode_data_uri(at, cap).error().display(),
            "unsupported or malformed image data: invalid base64 payload: invalid byte 0x21 at offset 0");
}

}  // namespace
}  // namespace tavorin::image::source
