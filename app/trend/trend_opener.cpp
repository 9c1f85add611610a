#include "trend_opener.h"

#include "trend_window.h"

#include "history/reading_history.h"

TrendOpener::TrendOpener(ReadingHistory &history, const QString &baseName, Channels channels, QWidget *owner)
    : QObject(owner)
    , m_history(history)
    , m_baseName(baseName)
    , m_channels(std::move(channels))
    , m_owner(owner)
{
}

void TrendOpener::setRecord(HistoryLoader::FileReader reader, RecordFiles files)
{
    m_reader = std::move(reader);
    m_recordFiles = std::move(files);
}

TrendWindow *TrendOpener::open()
{
    if (!m_window) {
        m_window = new TrendWindow(m_history, m_baseName, m_channels(), m_owner);
        if (m_reader && m_recordFiles) {
            m_loader = new HistoryLoader(m_history, m_reader, this);
            connect(m_loader, &HistoryLoader::finished, m_window, [window = m_window](const QStringList &errors) {
                window->setNote(errors.isEmpty() ? QString()
                                                 : TrendWindow::tr("Part of the record could not be read: %1")
                                                       .arg(errors.join(QLatin1String("; "))));
            });
            m_window->setNote(TrendWindow::tr("Reading the record..."));
            m_loader->load(m_recordFiles());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
