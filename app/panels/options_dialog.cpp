// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "options_dialog.h"

#include "publish/publish_target.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

OptionsDialog::OptionsDialog(const PublishSettings &settings, const QString &baseName, const QString &companionFile,
                             QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_baseName(baseName)
{
    setObjectName(QStringLiteral("optionsDialog"));
    setWindowTitle(QStringLiteral("Options - ") + baseName);

    // Both fields start from the settings passed in; an empty URL field means nothing is
    // published.
    m_url = new QLineEdit(settings.url, this);
    m_url->setObjectName(QStringLiteral("publishUrlField"));
    m_url->setPlaceholderText(QStringLiteral("mqtt://host:1883 (empty: do not publish)"));
    m_url->setAccessibleName(QStringLiteral("Broker URL"));
    m_topic = new QLineEdit(settings.topic, this);
    m_topic->setObjectName(QStringLiteral("publishTopicField"));
    m_topic->setPlaceholderText(PublishTarget::defaultTopicPrefix(baseName));
    m_topic->setAccessibleName(QStringLiteral("Topic prefix"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Broker &URL:"), m_url);
    form->addRow(QStringLiteral("&Topic prefix:"), m_topic);

    auto *note = new QLabel(QStringLiteral("Readings go to <topic>/channel/<n>. User name, password file, certificate "
                                           "authority and discovery are set in %1. Saved with SAVE-CLOSE.")
                                .arg(QDir::toNativeSeparators(companionFile)),
                            this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    // The problem line stays hidden until accept() finds a URL that cannot be used.
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("optionsProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // The width is fixed, and the height is whatever the layout needs.
    resize(480, sizeHint().height());
}

PublishSettings OptionsDialog::settings() const
{
    // Starts from a copy of the settings the dialog got, so fields not shown here are handed back
    // unchanged; only the URL and topic are replaced, with their spaces trimmed.
    PublishSettings edited = m_settings;
    edited.url = m_url->text().trimmed();
    edited.topic = m_topic->text().trimmed();
    return edited;
}

void OptionsDialog::accept()
{
    const PublishSettings edited = settings();
    // An empty URL is accepted unchecked, since nothing will be published; the topic is not
    // checked then either.
    if (!edited.url.isEmpty()) {
        // The same checks the publisher makes, so that a URL it cannot use is caught here.
        const PublishTarget::Resolution resolution = PublishTarget::resolve(edited, m_baseName);
        // On failure the dialog stays open with the reason shown, because returning before
        // QDialog::accept leaves it unaccepted.
        if (!resolution.target) {
            m_problem->setText(resolution.failure);
            m_problem->show();
            return;
        }
    }
    QDialog::accept();
}
