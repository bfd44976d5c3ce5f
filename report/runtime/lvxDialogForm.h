#pragma once
// The window behind a report's dialog page. The page owns it, so the class
// lives with the model.
#include "report/model/lvxDialogWindow.h"
