#pragma once
// The process-wide list of I/O transports (kept by the model, which
// registers every transport it makes) and two file utilities.
#include "report/model/lvxIOTransportRegistry.h"
#include "report/model/lvxUtils.h"

// The media type the desktop's MIME database gives a file extension
// (".xml"); empty for an unknown one.
QString GetExtensionContentType(const QString &Key);
