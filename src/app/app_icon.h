#pragma once

#include <QIcon>

/// The program's icon, at every size it was drawn for (16 to 256 pixels).
QIcon ProgramIcon();
