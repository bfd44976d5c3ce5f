#pragma once
// The gzip framing of the program's packed resources: the modification-time
// field carries the Adler-32 of the data, so the deflate body plus that field
// make a plain zlib stream again.
class TStream;

void lvxGZipToStream(TStream *source, TStream *dest);
