#pragma once

// SIGTERM (the desktop ending its session), SIGINT and SIGHUP (a terminal) become the
// application's end request, so the normal shutdown runs: display mode put back, temp movie
// file deleted. Safe to call once, after the QApplication exists.
void InstallEndRequestSignals();
