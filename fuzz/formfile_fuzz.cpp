// Fuzz target: any text is either read as a form file or refused with EFormError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolkit/formfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    ReadFormFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.dfm");
  } catch (const EFormError&) {
    // A refusal that names the file and line is the expected answer to most inputs.
  }
  return 0;
}
