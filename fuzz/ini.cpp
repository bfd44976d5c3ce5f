// INI files: the text decoding, the line parser, and the typed reads.
#include "FuzzCommon.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"

QUIRAMOR_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input(data, size);
    try {
        TIniLines ini;
        // The raw bytes are decoded as a text file first, and only then split into sections and
        // keys.
        ini.SetText(DecodeTextFile(FuzzBytes(data, size)));
        TStringList lines;
        lines.SetText(ini.Text());
        // The file reads only the lines set on it, so the path is never opened.
        TMemIniFile file(QStringLiteral("/nonexistent/quiramor-fuzz.ini"));
        file.SetStrings(&lines);
        // Typed reads stop after 200 keys over all sections; the 201st key returns at once and
        // also skips SectionValues for the rest.
        int budget = 200;
        for (const QString &section : ini.SectionNames()) {
            for (const QString &key : ini.Keys(section)) {
                if (--budget < 0)
                    return 0;
                (void)file.ReadInteger(section, key, 0);
                (void)file.ReadFloat(section, key, 0);
                (void)file.ReadBool(section, key, false);
                (void)file.ReadDateTime(section, key, 0);
                // A fresh stream for each key, so binary data from one key never mixes with the
                // next.
                TMemoryStream bytes;
                (void)file.ReadBinaryStream(section, key, &bytes);
            }
            (void)ini.SectionValues(section);
        }
    } catch (const Exception &) {
    }
    return 0;
}
