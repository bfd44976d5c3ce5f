#pragma once
// Windows metafiles (16-bit records behind a placeable header) written from
// our enhanced metafile bytes, for programs that read only the older format.
#include <QByteArray>

// Plays the EMF records onto a recorder of Windows-metafile records at
// Width × Height pixels of 96 per inch. Coordinates are 16-bit: what lies
// beyond ±32767 pixels is clamped. Raises EInvalidGraphic for bad EMF data
// or a size outside 1 to 32767.
QByteArray EmfToWmf(const QByteArray &Emf, int Width, int Height);
