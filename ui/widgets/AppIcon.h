#pragma once

#include <QIcon>

// The program's icon, drawn at the usual sizes: a rounded tile with a small
// bar chart.
QIcon MakeAppIcon();

// The Analyze command's icon: a green "start" triangle. Drawn rather than
// taken from the desktop's icon theme, whose symbolic grey triangle reads
// as a disabled button; the toolbar greys this one only when it is.
QIcon MakeAnalyzeIcon();

// The Edit Profile command's icon: a sheet with a pencil. The desktop's
// icon theme gives a grey symbolic one under some themes that reads as a
// disabled button, as the Analyze icon's did.
QIcon MakeEditIcon();
