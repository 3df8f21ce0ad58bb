// The main dialog: its window, its status list and OK button, the start
// timer that starts the run, and the run's host on this dialog.
#pragma once

#include "switches.h"

// Shows the dialog until it ends and returns the exit status of the run of
// task, as the console program's (exit_status.h); declined when it ended
// before the run.
int RunMainDialog(const DialogTask& task);
