// Program start: the main window and the completion dialog are created once,
// the main window is shown and events are dispatched until it closes.
#pragma once

namespace tarnivel {

class TFinishForm;
class TForm1;

// The two windows of the running program; null outside RunTarnivel.
extern TForm1* Form1;
extern TFinishForm* FinishForm;

// Needs a QApplication; returns the exit status of the event loop.
int RunTarnivel();

}  // namespace tarnivel
