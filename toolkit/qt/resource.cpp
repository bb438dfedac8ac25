// Resources on Linux: lookup in the table of files that the build embeds in the executable.
#include "../resource.h"

#include <string>

#include "../classes.h"
#include "embedded.h"

std::string_view ResourceBytes(std::string_view name) {
  for (const TResource* r = EmbeddedResources; r->name; ++r)
    if (name == r->name) return {reinterpret_cast<const char*>(r->data), r->size};
  throw Exception("Resource " + std::string(name) + " not found");
}
