// One launch of the program: switches, the configuration file, the handshake with the MPEG
// decoder's driver, and the main dialog.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Settles the machine root (provisioning a new one) and the registry, then the settings key
// names. False with a message when the machine root cannot be used.
bool PrepareMachine(std::string* error);

// The steps before the main dialog, on their own (tests): switches, settings names,
// configuration file, registry handshake.
void StartUp(std::string_view commandLine);

// The program's version as its file carries it ("2.0.0.0"); empty when it cannot be read.
std::string ProgramVersionText();

}  // namespace app
