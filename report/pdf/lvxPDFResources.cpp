/*
 * Builds two fixed resources for the PDF writer: the XMP metadata packet template and a small ICC
 * version 2 sRGB profile. The template is returned with its brace placeholders unfilled.
 * SRGBProfile does its work in three steps. First, the helpers in the anonymous namespace encode
 * each tag's data in the ICC big-endian layout. Next, a tag table records each tag's offset and
 * size. Last, a 128-byte header is put in front, whose size field counts the whole profile. No
 * state is kept between calls, so each call rebuilds the same bytes.
 */
#include "report/pdf/lvxPDFResources.h"

#include <QtEndian>
#include <cmath>

// The packet template: lines end with CR LF, and the writer removes every
// CR LF with the blanks after it.
QByteArray PDFAMetadataTemplate()
{
    // Placeholder {3} appears three times, so a single date value fills the create, modify and
    // metadata dates. Placeholder {10} sits after the fixed descriptions and the extension schemas
    // but still inside rdf:RDF, so further rdf:Description blocks can be put there.
    return QByteArrayLiteral(
        "<?xpacket begin=\"\xEF\xBB\xBF" "\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Lavrix PDF export\">\r\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\r\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\r\n"
        "<dc:format>application/pdf</dc:format>\r\n"
        "<dc:creator><rdf:Seq><rdf:li>{Creator}</rdf:li></rdf:Seq></dc:creator>\r\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">{1}</rdf:li></rdf:Alt></dc:description>\r\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">{2}</rdf:li></rdf:Alt></dc:title>\r\n"
        "</rdf:Description>\r\n"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\r\n"
        "<xmp:CreatorTool>{CreatorTool}</xmp:CreatorTool>\r\n"
        "<xmp:CreateDate>{3}</xmp:CreateDate>\r\n"
        "<xmp:ModifyDate>{3}</xmp:ModifyDate>\r\n"
        "<xmp:MetadataDate>{3}</xmp:MetadataDate>\r\n"
        "</rdf:Description>\r\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\r\n"
        "<pdf:Keywords>{4}</pdf:Keywords>\r\n"
        "<pdf:Producer>{5}</pdf:Producer>\r\n"
        "<pdf:PDFVersion>{PDFVersion}</pdf:PDFVersion>\r\n"
        "</rdf:Description>\r\n"
        "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\r\n"
        "<xmpMM:DocumentID>uuid:{6}</xmpMM:DocumentID>\r\n"
        "<xmpMM:InstanceID>uuid:{7}</xmpMM:InstanceID>\r\n"
        "</rdf:Description>\r\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\r\n"
        "<pdfaid:part>{8}</pdfaid:part>\r\n"
        "<pdfaid:conformance>{9}</pdfaid:conformance>\r\n"
        "</rdf:Description>\r\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\r\n"
        "<pdfaExtension:schemas>\r\n"
        "<rdf:Bag>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaSchema:schema>Adobe PDF Schema</pdfaSchema:schema>\r\n"
        "<pdfaSchema:namespaceURI>http://ns.adobe.com/pdf/1.3/</pdfaSchema:namespaceURI>\r\n"
        "<pdfaSchema:prefix>pdf</pdfaSchema:prefix>\r\n"
        "<pdfaSchema:property>\r\n"
        "<rdf:Seq>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>Trapped</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>internal</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>Indication if the document has been modified to include trapping information</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "</rdf:Seq>\r\n"
        "</pdfaSchema:property>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaSchema:schema>XMP Media Management Schema</pdfaSchema:schema>\r\n"
        "<pdfaSchema:namespaceURI>http://ns.adobe.com/xap/1.0/mm/</pdfaSchema:namespaceURI>\r\n"
        "<pdfaSchema:prefix>xmpMM</pdfaSchema:prefix>\r\n"
        "<pdfaSchema:property>\r\n"
        "<rdf:Seq>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>InstanceID</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>URI</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>internal</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>UUID based identifier for specific incarnation of a document</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "</rdf:Seq>\r\n"
        "</pdfaSchema:property>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaSchema:schema>PDF/A ID Schema</pdfaSchema:schema>\r\n"
        "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfa/ns/id/</pdfaSchema:namespaceURI>\r\n"
        "<pdfaSchema:prefix>pdfaid</pdfaSchema:prefix>\r\n"
        "<pdfaSchema:property>\r\n"
        "<rdf:Seq>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>part</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>internal</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>Part of PDF/A standard</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>amd</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>internal</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>Amendment of PDF/A standard</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>conformance</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>internal</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>Conformance level of PDF/A standard</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "</rdf:Seq>\r\n"
        "</pdfaSchema:property>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaSchema:schema>ZUGFeRD PDFA Extension Schema</pdfaSchema:schema>\r\n"
        "<pdfaSchema:namespaceURI>urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>\r\n"
        "<pdfaSchema:prefix>zf</pdfaSchema:prefix>\r\n"
        "<pdfaSchema:property>\r\n"
        "<rdf:Seq>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>DocumentFileName</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>external</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>name of the embedded XML invoice file</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>DocumentType</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>external</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>INVOICE</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>Version</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>external</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>The actual version of the ZUGFeRD data</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "<rdf:li rdf:parseType=\"Resource\">\r\n"
        "<pdfaProperty:name>ConformanceLevel</pdfaProperty:name>\r\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\r\n"
        "<pdfaProperty:category>external</pdfaProperty:category>\r\n"
        "<pdfaProperty:description>The conformance level of the ZUGFeRD data</pdfaProperty:description>\r\n"
        "</rdf:li>\r\n"
        "</rdf:Seq>\r\n"
        "</pdfaSchema:property>\r\n"
        "</rdf:li>\r\n"
        "</rdf:Bag>\r\n"
        "</pdfaExtension:schemas>\r\n"
        "</rdf:Description>\r\n"
        "{10}\r\n"
        "</rdf:RDF>\r\n"
        "</x:xmpmeta>\r\n"
        "<?xpacket end=\"w\"?>");
}

namespace {

// ICC profile fields are big-endian, so every number goes through qToBigEndian whatever the host
// order.
void PutU32(QByteArray &Out, quint32 V)
{
    char b[4];
    qToBigEndian(V, b);
    Out.append(b, 4);
}

void PutU16(QByteArray &Out, quint16 V)
{
    char b[2];
    qToBigEndian(V, b);
    Out.append(b, 2);
}

// Each value is written in s15Fixed16 form, that is, scaled by 65536 and rounded. For example,
// 0.9642 becomes 63190. A negative value passes through qint32, so its bits are two's complement.
void PutXYZ(QByteArray &Out, double X, double Y, double Z)
{
    for (const double v : {X, Y, Z})
        PutU32(Out, quint32(qint32(std::lround(v * 65536))));
}

QByteArray XYZTag(double X, double Y, double Z)
{
    // The tag starts with the "XYZ " type signature and four reserved zero bytes, then holds three
    // 4-byte numbers, 20 bytes in all.
    QByteArray t("XYZ \0\0\0\0", 8);
    PutXYZ(t, X, Y, Z);
    return t;
}

QByteArray TextDescriptionTag(const QByteArray &Text)
{
    QByteArray t("desc\0\0\0\0", 8);
    // The ASCII count includes the terminating zero, so the 17-character description gives 18.
    PutU32(t, quint32(Text.size() + 1));
    t += Text;
    t += '\0';
    PutU32(t, 0); // Unicode language
    PutU32(t, 0); // Unicode count
    PutU16(t, 0); // script code
    t += '\0';    // script count
    // A zero-filled ScriptCode string of fixed length. It brings the description tag to 108 bytes:
    // 8 + 4 + 18 + 4 + 4 + 2 + 1 + 67.
    t += QByteArray(67, '\0');
    return t;
}

QByteArray TextTag(const QByteArray &Text)
{
    // The text type is signature, reserved bytes, then the text with its terminating zero. The
    // 24-character notice gives 33 bytes, which SRGBProfile pads to 36.
    QByteArray t("text\0\0\0\0", 8);
    return t + Text + '\0';
}

// The sRGB tone curve sampled at 1024 points.
QByteArray CurveTag()
{
    constexpr int n = 1024;
    QByteArray t("curv\0\0\0\0", 8);
    PutU32(t, n);
    for (int i = 0; i < n; ++i) {
        // This maps sample i onto the encoded range 0..1, so the first sample is 0 and the last is
        // exactly 1.
        const double v = double(i) / (n - 1);
        // This decodes to linear light: a linear segment below 0.04045, otherwise a 2.4 power. For
        // example, i = 41 gives v ≈ 0.04008, which is in the linear part, so 0.0031 × 65535 rounds
        // to 203. The last sample, 1.0, gives 65535.
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        PutU16(t, quint16(std::lround(linear * 65535)));
    }
    return t;
}

} // namespace

QByteArray SRGBProfile()
{
    // The curve is built once. Each tag's bytes are compared with it, so that the three tone-curve
    // tags can share a single copy.
    const QByteArray curve = CurveTag();
    struct Tag {
        const char *Signature;
        QByteArray Data;
    };
    const Tag tags[] = {
        {"desc", TextDescriptionTag("sRGB IEC61966-2.1")},
        {"cprt", TextTag("No copyright, use freely")},
        {"wtpt", XYZTag(0.9642, 1.0, 0.8249)},
        // The sRGB primaries adapted from D65 to D50 (Bradford).
        {"rXYZ", XYZTag(0.4360, 0.2225, 0.0139)},
        {"gXYZ", XYZTag(0.3851, 0.7169, 0.0971)},
        {"bXYZ", XYZTag(0.1431, 0.0606, 0.7141)},
        {"rTRC", curve},
        {"gTRC", curve},
        {"bTRC", curve},
    };
    constexpr int count = int(sizeof(tags) / sizeof(tags[0]));
    QByteArray table, data;
    // The first tag's data follows the 128-byte header, the 4-byte count and 12 bytes per table
    // entry. For nine tags that is 240.
    quint32 offset = 128 + 4 + 12 * count;
    qsizetype curveOffset = -1;
    PutU32(table, count);
    for (const Tag &tag : tags) {
        // Only the first tag equal to the curve stores its data. Once curveOffset is set, gTRC and
        // bTRC point their entries at rTRC's data, and nothing is added for them.
        const bool shared = tag.Data == curve && curveOffset >= 0;
        table.append(tag.Signature, 4);
        PutU32(table, shared ? quint32(curveOffset) : offset);
        // The entry records the unpadded size. For example, cprt records 33, while its slot takes
        // 36 bytes.
        PutU32(table, quint32(tag.Data.size()));
        if (shared)
            continue;
        if (tag.Data == curve)
            curveOffset = offset;
        data += tag.Data;
        // Each tag's data must start on a 4-byte boundary, so zeros follow any data whose length
        // is not a multiple of four.
        while (data.size() % 4)
            data += '\0';
        // The next offset is derived from the data written so far. Tracing it: desc is at 240,
        // cprt at 348, wtpt at 384, and the three colorant tags at 404, 424 and 444. The curve
        // lands at 464, and the data grows to 2284 bytes.
        offset = 128 + 4 + 12 * count + quint32(data.size());
    }
    QByteArray header;
    // The total profile size is header + table + data, which comes to 128 + 112 + 2284 = 2524
    // bytes.
    PutU32(header, quint32(128 + table.size() + data.size()));
    PutU32(header, 0);          // preferred CMM
    PutU32(header, 0x02100000); // version 2.1
    // Three four-byte signatures: the device class, the data colour space and the profile
    // connection space.
    header += "mntrRGB XYZ ";
    // Six 16-bit fields hold the creation date and time.
    for (const quint16 v : {2026, 1, 1, 0, 0, 0})
        PutU16(header, v);
    header += "acsp";
    header += QByteArray(24, '\0'); // platform, flags, maker, model, attributes
    PutU32(header, 0);              // perceptual intent
    // The profile connection space illuminant is D50, the same value as the wtpt tag.
    PutXYZ(header, 0.9642, 1.0, 0.8249);
    // 80 bytes are written up to this point, so 48 zeros fill the creator, profile ID and reserved
    // fields up to the fixed 128-byte header length.
    header += QByteArray(128 - header.size(), '\0');
    return header + table + data;
}
