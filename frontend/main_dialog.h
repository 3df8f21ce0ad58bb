// The main dialog: its window, its status list and OK button, the start
// timer that starts the patch run, and the run's host on this dialog.
#pragma once

// Shows the dialog until it ends and returns the exit code, always 0.
int RunMainDialog();
