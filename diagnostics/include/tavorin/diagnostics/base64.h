// The Base64 alphabet (A-Z, a-z, 0-9, "+", "/"), shared by the readers of PEM blocks and
// of data URIs; each applies its own rules on white space and padding around it.
#pragma once

namespace tavorin::diagnostics {

// The six-bit value of a Base64 symbol, or -1 for any other byte ("=" included).
constexpr int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace tavorin::diagnostics
