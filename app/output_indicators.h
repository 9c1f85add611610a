// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QWidget>

class QLabel;

// Two small marks beside the channel display, for what the monitor hands on beyond the screen: a
// record that cannot be written (shown until it can again; the reason in its tooltip), and the
// link to the broker readings are published to (shown while publishing is set up: connected,
// connecting or failed, with the broker and the reason in its tooltip). A status text would be
// overwritten by the next line; these stay.
class OutputIndicators : public QWidget
{
    Q_OBJECT

public:
    enum class PublishState { Off, Connecting, Connected, Failed };

    explicit OutputIndicators(QWidget *parent = nullptr);

    void setRecordFailure(bool failing, const QString &reason);
    void setPublishState(PublishState state, const QString &broker, const QString &reason);

    QLabel *recordMark() const { return m_record; }
    QLabel *publishMark() const { return m_publish; }

private:
    void arrange();

    QLabel *m_record;
    QLabel *m_publish;
};
