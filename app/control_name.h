#pragma once

#include <QString>

// The object name of one control of a row, "valueDisplay(3)": rows of controls are numbered from 1.
inline QString controlName(const char *row, int index)
{
    return QLatin1String(row) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}
