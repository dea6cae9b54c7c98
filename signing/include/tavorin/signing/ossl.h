// Owning handles for the OpenSSL objects that signing and verification use.
#pragma once

#include <cerrno>
#include <exception>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "tavorin/out_of_memory.h"

namespace tavorin::signing::ossl {

template <auto Fn>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Fn(p);
  }
};

using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Sig = std::unique_ptr<X509_SIG, Deleter<X509_SIG_free>>;
using P8Info = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreCtx = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;

// A stack of certificates that does not own the certificates on it (sk_X509_free is a
// macro, so it has a deleter of its own).
struct X509StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
using X509Stack = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// OpenSSL reports failures through a per-thread queue; we turn them into our own errors
// and leave nothing behind for the next call on this thread. Memory running out inside
// OpenSSL is no fault of the key, the certificate or the document, whatever the failed
// call returned: when the queue records it, the scope is left as std::bad_alloc (see
// out_of_memory.h), unless an exception already leaves it.
struct ClearErrors {
  int unwinding = std::uncaught_exceptions();
  ClearErrors() = default;
  ClearErrors(const ClearErrors&) = delete;
  ClearErrors& operator=(const ClearErrors&) = delete;
  ~ClearErrors() noexcept(false) {
    bool exhausted = false;
    for (unsigned long e; (e = ERR_get_error()) != 0;) {
      const int reason = ERR_GET_REASON(e);
      exhausted = exhausted || (ERR_SYSTEM_ERROR(e) ? reason == ENOMEM : reason == ERR_R_MALLOC_FAILURE);
    }
    if (exhausted && std::uncaught_exceptions() == unwinding) out_of_memory();
  }
};

}  // namespace tavorin::signing::ossl
