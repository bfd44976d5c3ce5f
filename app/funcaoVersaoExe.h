#pragma once
#include <QString>

// The program's own file version, "major.minor.release.build"; empty when the
// executable carries none.
QString VersaoExe();
