// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "publish/publish_settings.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// Where readings are published: the broker's URL and the topic prefix. The rest of the publishing
// settings (user name, password file, certificate authority, discovery) are kept in the companion
// file as they are. What is entered here is saved with SAVE-CLOSE.
class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    OptionsDialog(const PublishSettings &settings, const QString &baseName, const QString &companionFile,
                  QWidget *parent = nullptr);

    PublishSettings settings() const;

    QLineEdit *urlField() const { return m_url; }
    QLineEdit *topicField() const { return m_topic; }

    void accept() override;

private:
    PublishSettings m_settings;
    QString m_baseName;
    QLineEdit *m_url;
    QLineEdit *m_topic;
    QLabel *m_problem;
};
