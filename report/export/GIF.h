#pragma once
// The GIF encoder: one picture as a GIF89a file with a 256-colour global
// palette and LZW-compressed pixels.

class TStream;
class TBitmap;

// Reduces the bitmap's colours to a palette of at most 256 (its own colours
// when it has no more, else a colour cube and the colours used most, with
// nearest-colour mapping) and writes it to the stream. The bitmap itself is left as it was. Raises
// EInvalidGraphic for an empty bitmap or one wider or taller than 65535
// pixels; stream errors propagate.
void WriteGif89a(TStream *Stream, TBitmap *Bitmap);
