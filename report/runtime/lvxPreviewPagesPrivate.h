#pragma once
// What the files of the prepared pages share besides their class.
class TlvxXMLItem;

namespace lvxPreviewPagesPrivate {

// An attribute that must be an integer; anything else is a damaged file.
int IntAttr(const TlvxXMLItem *Item, const char *Name);
// Rounded half to even and kept within +-2e9.
int RoundI(long double X);

} // namespace lvxPreviewPagesPrivate
