// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "trend_channel.h"

#include "app/paint_pacer.h"
#include "history/reading_export.h"
#include "history/recorded_days.h"

#include <QList>
#include <QWidget>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QButtonGroup;
class QComboBox;
class QSpinBox;
class QCPAxis;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCustomPlot;
class QLabel;
class QPushButton;
class QScrollBar;
class ReadingHistory;
class TrendChannelControls;

// The trend: the channels' readings over time from a ReadingHistory, each channel in its colour
// against its own value axis, on the main window's dark background. It follows the newest reading
// at the right edge until the user pauses it, pans, zooms or scrolls back. It is redrawn as
// PaintPacer allows, from the history reduced to the plot's width, so a flood costs it a few
// small redraws a second. Nothing of it exists before it is first opened.
class TrendWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Span { TenMinutes, OneHour, EightHours, Day };
    static std::chrono::milliseconds length(Span span);

    // `channels` are drawn in that order; `baseName` goes into the title.
    TrendWindow(ReadingHistory &history, const QString &baseName, const QList<TrendChannel> &channels,
                QWidget *parent = nullptr);
    ~TrendWindow() override;

    // The label of a channel changed (the settings were saved).
    void setLabel(int channel, const QString &label);
    // The alarm limits of a channel changed: a dashed line for each that is set.
    void setLimits(int channel, std::optional<double> low, std::optional<double> high);

    void setSpan(Span span);
    Span span() const { return m_span; }
    // Following puts the newest reading at the right edge; pausing keeps the range where it is.
    void setFollowing(bool following);
    bool isFollowing() const { return m_following; }
    // The time range shown, in milliseconds since the epoch, UTC. Showing one pauses.
    std::pair<qint64, qint64> visibleRange() const;
    void showRange(qint64 fromMs, qint64 toMs);

    void setChannelShown(int channel, bool shown);
    bool isChannelShown(int channel) const;
    // The channel's value axis follows the data in view, or keeps `lower` to `upper`.
    void setAutoRange(int channel, bool automatic);
    void setFixedRange(int channel, double lower, double upper);
    std::pair<double, double> valueRange(int channel) const;

    // Where the readings of the record are, for the export: `reader` reads one day file, `dayFile`
    // names it. Without it the export holds what the history holds.
    void setRecord(HistoryLoader::FileReader reader, ReadingExport::DayFile dayFile);
    // The readings of the shown channels in the visible range, as a wide CSV (see ReadingExport),
    // or the range as a picture.
    bool exportCsv(const QString &path, QString *error = nullptr) const;
    bool exportPng(const QString &path, QString *error = nullptr);

    // The days the record has files for: what the day choice offers.
    void setRecordedDays(const RecordedDays &days);
    // Shows `dayCount` whole local days from `first` on, pausing, and asks for their record
    // (daysChosen). The previous and next day buttons and the day choice come here.
    void showDays(QDate first, int dayCount);
    // The first day shown by the day choice; empty while no day was chosen.
    std::optional<QDate> shownFirstDay() const { return m_shownFirstDay; }

    // A line under the plot for what the window is waiting for or could not do, e.g. reading the
    // record; empty hides it.
    void setNote(const QString &text);
    // What the readout under the plot says about the moment `utcMs`.
    QString readoutAt(qint64 utcMs) const;

    // Draws the history now. Called when the pacer says so; tests call it to skip the wait.
    void refresh();

    QCustomPlot *plot() const { return m_plot; }
    // The graph of a channel, for tests that check what is drawn.
    QCPGraph *graph(int channel) const;

Q_SIGNALS:
    // The user chose days to look at: their record should be read.
    void daysChosen(QDate first, int dayCount);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ChannelView
    {
        TrendChannel channel;
        QCPGraph *graph = nullptr;
        QCPAxis *axis = nullptr;
        TrendChannelControls *controls = nullptr;
        // The low and the high alarm limit as set now: the record does not keep them.
        std::pair<std::optional<double>, std::optional<double>> limits;
        QCPItemStraightLine *lowLimit = nullptr;
        QCPItemStraightLine *highLimit = nullptr;
        std::vector<QCPItemRect *> alarmShades; // the periods in view in which its alarm was active
    };

    ChannelView *view(int channel);
    const ChannelView *view(int channel) const;
    void buildPlot();
    QWidget *buildToolBar();
    QWidget *buildDayBar();
    void fillDayChoice();
    void stepDay(bool forward);
    void setTimeRange(qint64 fromMs, qint64 toMs);
    void onTimeRangeChangedByUser();
    void fillGraphs();
    void fitValueAxis(ChannelView &view);
    QCPItemStraightLine *addLimitLine(const ChannelView &view);
    void showLimits(ChannelView &view);
    void fillAlarmShades(ChannelView &view, qint64 fromMs, qint64 toMs);
    void updateScrollBar();
    void onScrolled(int value);
    void showReadout(int pixelX);
    void panBy(double fractionOfSpan);
    void zoomBy(double factor);
    void askAndExportCsv();
    void askAndExportPng();

    ReadingHistory &m_history;
    HistoryLoader::FileReader m_recordReader;
    ReadingExport::DayFile m_recordDayFile;
    QString m_baseName;
    std::vector<ChannelView> m_channels;
    Span m_span = Span::TenMinutes;
    bool m_following = true;
    bool m_settingRange = false; // the range is being set by the window, not by the user
    QCustomPlot *m_plot = nullptr;
    QButtonGroup *m_spanButtons = nullptr;
    QPushButton *m_pause = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    qint64 m_scrollOriginMs = 0; // the time at the scroll bar's value 0
    QLabel *m_readout = nullptr;
    QLabel *m_note = nullptr;
    RecordedDays m_recordedDays;
    std::optional<QDate> m_shownFirstDay;
    QComboBox *m_dayChoice = nullptr;
    QSpinBox *m_dayCount = nullptr;
    QPushButton *m_previousDay = nullptr;
    QPushButton *m_nextDay = nullptr;
    PaintPacer m_pacer;
};
