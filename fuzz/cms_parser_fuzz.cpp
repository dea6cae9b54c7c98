// Feeds arbitrary bytes to the reader of the CMS container taken from a signature.
#include <cstddef>
#include <cstdint>

#include "tavorin/verify/container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto container = tavorin::verify::parse_container(tavorin::signing::ByteView(data, size));
  if (container) (void)container->certificates[container->signer].key_algorithm();
  return 0;
}
