#pragma once

// SIGTERM (the desktop ending its session), SIGINT and SIGHUP (a terminal) become the
// application's end request, so the normal shutdown runs: display mode put back, temp movie
// file deleted. Call after the QApplication exists; later calls do nothing.
void InstallEndRequestSignals();
