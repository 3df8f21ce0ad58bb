// The main dialog: its window, its status list and OK button, the start
// timer that starts the patch run, and the run's host on this dialog.
#pragma once

// Shows the dialog until it ends and returns the exit status of the run, as
// the console program's (exit_status.h); declined when it ended before the run.
int RunMainDialog();
