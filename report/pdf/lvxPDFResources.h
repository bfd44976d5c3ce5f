#pragma once
// Program resources of the PDF/A export: the XMP packet template (UTF-8,
// with placeholders) and an sRGB colour profile for the output intent.
#include <QByteArray>

QByteArray PDFAMetadataTemplate();
// An ICC version 2 display profile of sRGB IEC61966-2.1: D50-adapted
// primaries and the sRGB tone curve.
QByteArray SRGBProfile();
