// Names of the machine, the user and the registered owner, as reports show them.
#pragma once

#include <string>

namespace scryer {

// Empty when the system cannot tell.
std::string ComputerNameText();
std::string UserNameText();
std::string RegisteredOwnerText();

} // namespace scryer
