// The main menu of the driver.
#pragma once

// Draws the menu and returns the key pressed, always one of '1' to '6'.
char menu();
