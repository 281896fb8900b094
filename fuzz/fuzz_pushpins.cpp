// The pushpin export of arbitrary records (any kind, any double, any UTF-16
// text, lone surrogates included), read back field by field.

#include "fuzzsupport.h"

#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"
#include "tests/recordinguiservices.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Set once before the first input. Every run then overwrites the same file in this folder, and the
// process id in the name keeps parallel processes apart.
QString g_strFolder;

// Up to 300 units, so that texts beyond the 255 a field holds come up and the cut is tested.
QString ConsumeText(FuzzedDataProvider& input)
{
    const size_t units = input.ConsumeIntegralInRange<size_t>(0, 300);
    QString text;
    // Without the check for remaining bytes, a spent input would pad the text with zero units.
    for (size_t i = 0; i < units && input.remaining_bytes() > 0; ++i)
        text += QChar(input.ConsumeIntegral<uint16_t>());
    return text;
}

double ConsumeAnyDouble(FuzzedDataProvider& input)
{
    // Built from raw bits, so NaN, infinities, subnormals and -0 all occur.
    const uint64_t bits = input.ConsumeIntegral<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A little-endian cursor over the exported file. The number reads do not check bounds, so callers
// ask Has() first; the array is held by reference and must outlive the reader.
struct Reader
{
    const QByteArray& bytes;
    qsizetype pos = 0;

    bool Has(qsizetype n) const { return pos + n <= bytes.size(); }
    unsigned U8() { return quint8(bytes[pos++]); }
    unsigned U16()
    {
        // The low half is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated.
        const unsigned lo = U8();
        return lo | (U8() << 8);
    }
    uint32_t U32()
    {
        const uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    uint64_t U64()
    {
        const uint64_t lo = U32();
        return lo | (uint64_t(U32()) << 32);
    }
    bool Zeros(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (U8() != 0)
                return false;
        }
        return true;
    }
    QString Text()
    {
        // The length byte counts UTF-16 units, not bytes: a text of 3 units takes 1 + 6 bytes.
        const unsigned n = U8();
        FUZZ_CHECK(Has(qsizetype(2 * n)));
        QString text;
        for (unsigned i = 0; i < n; ++i)
            text += QChar(char16_t(U16()));
        return text;
    }
};

// Comparing bit patterns lets a NaN equal itself and tells -0 from 0.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What the field must hold: the text cut to 255 units, never between the
// two halves of a pair.
QString Expected(const QString& text)
{
    if (text.size() <= 255)
        return text;
    // Index 254 is the last unit that would be kept. If a pair starts there, 254 units remain and
    // the whole pair is dropped.
    return text.left(text.at(254).isHighSurrogate() ? 254 : 255);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // On a memory file system when there is one: the export syncs its file.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    g_strFolder = base + QStringLiteral("/wayfold-fuzz-pushpins-") + QString::number(getpid());
    QDir().mkpath(g_strFolder);
    // Registered after g_strFolder was constructed, so the handler runs before that string is
    // destroyed.
    std::atexit([] { QDir(g_strFolder).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingUiServices ui;
    SetUiServices(&ui);
    // The recorder outlives a single input; messages left from an earlier one would fail the
    // checks below.
    ui.Clear();
    FuzzedDataProvider input(data, size);
    CWayfoldDoc doc;
    const int count = input.ConsumeIntegralInRange<int>(0, 64);
    for (int i = 0; i < count; ++i) {
        const int kind = input.ConsumeIntegral<int>();
        const double lat = ConsumeAnyDouble(input);
        const double lon = ConsumeAnyDouble(input);
        const QString name = ConsumeText(input);
        const QString urlName = ConsumeText(input);
        doc.AddWaypoint(name, urlName, kind, lat, lon, 0, 0);
    }

    const QString path = g_strFolder + QStringLiteral("/out.psp");
    FUZZ_CHECK(ExportPushpins(doc, path));
    FUZZ_CHECK(ui.messages.isEmpty());
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    Reader r{bytes};
    // The header is 4 + 4 + 4 + 2 + 18 = 32 bytes, so this one check covers all its reads.
    FUZZ_CHECK(r.Has(32));
    FUZZ_CHECK(r.U32() == 0x50696E31 && r.U32() == 32 && r.U32() == 8);
    FUZZ_CHECK(r.U16() == unsigned(count));
    FUZZ_CHECK(r.Zeros(18));
    unsigned previousId = 0;
    for (int i = 0; i < count; ++i) {
        const CWaypoint& w = *doc.GetWaypoint(i);
        // 30 bytes: the fixed fields and the length byte of the first text.
        FUZZ_CHECK(r.Has(2 + 2 + 1 + 8 + 8 + 1 + 3 + 1 + 3 + 1));
        const unsigned id = r.U16();
        // The first id may be anything; later ones count up by one and wrap from 65535 to 0.
        if (i > 0)
            FUZZ_CHECK(id == ((previousId + 1) & 0xFFFF));
        previousId = id;
        FUZZ_CHECK(r.Zeros(2));
        FUZZ_CHECK(int(r.U8()) == PushpinQuadrant(w.m_dLat, w.m_dLon));
        // The expected value comes from PushpinRadians itself, so this tests what is written, not
        // the conversion.
        FUZZ_CHECK(r.U64() == Bits(PushpinRadians(w.m_dLat)));
        FUZZ_CHECK(r.U64() == Bits(PushpinRadians(w.m_dLon)));
        FUZZ_CHECK(r.U8() == 0x14 && r.Zeros(3));
        FUZZ_CHECK(int(r.U8()) == PushpinSymbol(w.m_nKind) && r.Zeros(3));
        FUZZ_CHECK(r.Has(1) && r.Text() == Expected(w.m_strName.toString()));
        FUZZ_CHECK(r.Has(1) && r.Text() == Expected(w.m_strUrlName.toString()));
        FUZZ_CHECK(r.Has(1) && r.U8() == 0);
    }
    // Nothing may follow the last record.
    FUZZ_CHECK(r.pos == bytes.size());

    // A folder that is not there: the message, false, and no file.
    const QString missing = g_strFolder + QStringLiteral("/no/such/folder/out.psp");
    FUZZ_CHECK(!ExportPushpins(doc, missing));
    FUZZ_CHECK(ui.messages.size() == 1 && !QFile::exists(missing));
    SetUiServices(nullptr);
    return 0;
}
