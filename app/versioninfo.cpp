#include "app/versioninfo.h"

#include "common/textformat.h"

CFileVersionInfo ReadFileVersionInfo()
{
    CFileVersionInfo info;
    info.nParts[0] = quint16(WAYFOLD_VERSION_MAJOR);
    info.nParts[1] = quint16(WAYFOLD_VERSION_MINOR);
    info.nParts[2] = quint16(WAYFOLD_VERSION_PATCH);
    info.nParts[3] = quint16(WAYFOLD_VERSION_BUILD);
    info.strProductName = QStringLiteral("Wayfold for Windows Mobile for PocketPC");
    info.strLegalCopyright = QStringLiteral("Copyright (C) Quilmar. All rights reserved.");
    return info;
}

QString FormatVersionText(const CFileVersionInfo& info)
{
    return CFormat("Version %u.%u.%u Build %u", unsigned(info.nParts[0]), unsigned(info.nParts[1]),
                   unsigned(info.nParts[2]), unsigned(info.nParts[3]));
}

QString ProductWebAddress()
{
    return QStringLiteral("www.quilmar.example/wayfold");
}
