#pragma once
// The memo text drawer and tag parser belong to the report model (its views
// lay out and draw their own text); the runtime's units reach them here.
#include "report/model/lvxDrawText.h"
