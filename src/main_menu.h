// The main menu, and the emergency exit that the loading of the client file
// and the inclusion dialogue share.
#pragma once

#include "client_list.h"

// Draws the menu and returns the key pressed, always one of '1' to '6'.
char menu();

// The emergency exit, taken when storage for a record cannot be obtained or
// the register cannot be read: waits for a key, releases every record and
// ends the process with status 1, without writing the client file.
[[noreturn]] void finalize(cli *&ini);
