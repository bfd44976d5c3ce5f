#pragma once
// The report runtime's start-up: the registries the model's start-up relies
// on, then the model's own start-up, then the runtime pieces the model only
// knows through hooks (the engine and prepared-page makers, the printers'
// default paper and selection, the preview window, the dot-matrix classes). The program, the fuzz targets, the
// benchmarks and every test program start here, before any report is made.

// Starts the runtime and the model under it; once only (a second call does
// nothing until the shutdown). Makers already installed are kept.
void lvxRuntimeStartup();
// Runs once every window, and with them every report and dataset, is gone:
// the model's shutdown, then the registries the start-up filled.
void lvxRuntimeShutdown();
// Installs the runtime's engine and prepared pages as the makers every new
// report uses (replacing stand-ins a test installed).
void lvxRegisterRuntimeMakers();
