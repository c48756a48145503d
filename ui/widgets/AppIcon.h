#pragma once

#include <QIcon>

// The program's icon, drawn at the usual sizes: a rounded tile with a small
// bar chart.
QIcon MakeAppIcon();
