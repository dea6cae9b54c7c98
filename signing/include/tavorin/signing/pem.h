// PEM blocks and Base64, read and written without OpenSSL's PEM layer (which would
// prompt on the terminal for a passphrase it does not get).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/signing/bytes.h"

namespace tavorin::signing {

struct PemBlock {
  std::string label;      // the text between "-----BEGIN " and "-----"
  std::string_view body;  // the lines between the BEGIN and END lines
  bool has_headers = false;  // RFC 1421 header lines ("Proc-Type: ...") before the body
};

// The complete BEGIN/END blocks of a text, in order; at most `max_blocks` (further
// blocks are not looked at). A BEGIN line without its END line is no block.
std::vector<PemBlock> pem_blocks(std::string_view text, std::size_t max_blocks);

// Number of lines that open a block with this label; counted without decoding anything,
// so callers can check a cap before any work.
std::size_t count_pem_begin_lines(std::string_view text, std::string_view label);

// Base64 of the standard alphabet with "=" padding and no line breaks.
std::string base64_encode(ByteView data);
// Decodes the Base64 body of a PEM block (line breaks and blanks between groups are
// allowed) into `out`, which is cleared first; false when it is not Base64. `out` is
// reserved to its final size up front, so secret bytes are never copied by growth.
bool pem_base64_decode(std::string_view body, Bytes& out);

}  // namespace tavorin::signing
