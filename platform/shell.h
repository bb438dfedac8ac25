// Opening an address (a web page, a mail) with the user's default program.
#pragma once

#include <string>

namespace platform {

// Starts the user's default program for `address` and returns at once; a failure is ignored.
void OpenAddress(const std::string& address);

}  // namespace platform
