/*
 * Registers one PNG from the Qt resources for each icon size.
 */
#include "app/app_icon.h"

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/trelk-converter-%1.png").arg(size), QSize(size, size));
    return icon;
}
