#pragma once
// Writes any graphic as a picture file of a chosen format, for the exports
// that store pictures as separate files or embedded streams.
#include <QString>

class TGraphic;
class TStream;

enum TlvxPictureType { gpPNG, gpBMP, gpEMF, gpWMF, gpJPG, gpGIF };

// The file extension without the point ("jpg", never "jpeg"); an empty text
// for a value outside the enumeration.
QString PictureTypeExtension(TlvxPictureType PicType);

// Draws the graphic at (0, 0) into a new picture of its size and writes that
// picture to the stream at its position. PNG and BMP pictures start white (as
// PNG, white is transparent). Raises EInvalidGraphic for a missing or empty
// graphic and for a type outside the enumeration; writer and stream errors
// propagate.
void WritePictureAs(TGraphic *Graphic, TStream *Stream, TlvxPictureType PicType);
