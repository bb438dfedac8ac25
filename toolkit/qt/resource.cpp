// Lookup in the embedded resource table.
#include "resource.h"

#include "classes.h"

std::string_view FindResource(std::string_view name) {
  for (const TResource* r = EmbeddedResources; r->name; ++r)
    if (name == r->name) return {reinterpret_cast<const char*>(r->data), r->size};
  throw Exception("Resource " + std::string(name) + " not found");
}
