// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QValidator>

// Keeps out of a text field what the settings file cannot hold: a double quote or a line end
// would end the field early, and a character beyond the 8-bit set would be lost on saving.
// Typed or pasted, such text is refused as a whole.
class FileTextValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    static bool fits(QStringView text);

    State validate(QString &input, int &position) const override;
};
