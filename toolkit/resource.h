// The files the executable carries inside itself: form files and pictures, found by name.
#pragma once

#include <string_view>

// The bytes of the resource `name`, valid while the program runs: a form file is named
// after its form's class, a picture after its file. Raises Exception when there is none.
std::string_view ResourceBytes(std::string_view name);
