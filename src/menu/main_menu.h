// The main menu of the driver.
#pragma once

// Draws the menu and returns the key pressed, always one of '1' to '6'. A
// run continued after a stop at one of its keys draws the menu again, with
// the invalid-option message when it was showing.
char menu();
