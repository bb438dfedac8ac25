// Fuzz target: any bytes are either decoded as a bitmap or icon file, chosen as a picture
// resource chooses, or refused with the toolkit's Exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolkit/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto bitmap = bytes.substr(0, 2) == "BM" ? DecodeBitmapFile(bytes) : DecodeIconFile(bytes);
    if (bitmap->Empty()) __builtin_trap();
  } catch (const Exception&) {
    // A damaged file is refused with a message the error box can show.
  }
  return 0;
}
