// The files the build embeds in the executable: form files and pictures, found by name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct TResource {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// The table the build generates; it ends with an entry whose name is null.
extern const TResource EmbeddedResources[];

// The bytes of the embedded file `name`; raises Exception when there is none.
std::string_view FindResource(std::string_view name);
