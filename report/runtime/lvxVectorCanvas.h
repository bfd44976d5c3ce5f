#pragma once
// The recorded text output of a memo belongs to the report model (its views
// record it); the runtime's units and the exports reach it here.
#include "report/model/lvxRecordedText.h"
