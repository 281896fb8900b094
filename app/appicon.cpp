/*
 * Builds one icon from the built-in pictures, at six sizes.
 */
#include "app/appicon.h"

#include <QString>

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1/wayfold.png").arg(size), QSize(size, size));
    return icon;
}
