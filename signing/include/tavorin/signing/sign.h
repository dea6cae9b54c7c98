// Signing a PDF: one call with a signer, and the values a two-step flow hands out.
#pragma once

#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/cms.h"
#include "tavorin/signing/errors.h"
#include "tavorin/signing/key.h"
#include "tavorin/signing/prepare.h"

namespace tavorin::signing {

// Prepares the document, builds the container from the signer's certificate and
// algorithm, has the signer sign the signed attributes, and writes the container as
// uppercase hexadecimal into the window. Before anything is written the signature is
// checked with the certificate's public key over the signed attributes (and, for a
// signer holding a key, that key against the certificate), so a signature that would
// not verify never leaves as a signed file.
std::expected<Bytes, SigningError> sign_document(ByteView pdf, const Signer& signer, const SignOptions& options);

// The sign-prepare values: {"byteRange", "capacity", "digest", "toBeSigned"}, the digest
// and the signed attributes in Base64.
json::Value sign_prepare_json(const PreparedSign& prepared, ByteView to_be_signed);

}  // namespace tavorin::signing
