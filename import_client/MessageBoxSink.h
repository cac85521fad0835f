// Brisavel shows the runtime's message boxes on the screen: the object loader's, the dictionary
// watcher's and release errors, the asynchronous remote error and the asynchronous delivery error.
#pragma once

namespace orv {

// From here on every box the runtime asks for is a real message box with one OK button.
void ShowMessageBoxesOnScreen();

} // namespace orv
