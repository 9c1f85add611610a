// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "trend_window.h"

#include "trend_channel_controls.h"

#include "app/look.h"
#include "history/reading_history.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// One span button: the span is also the button's id in the group, and both texts are marked for
// translation in the TrendWindow context and translated with tr() where the buttons are made.
struct SpanChoice
{
    TrendWindow::Span span;
    const char *caption;
    const char *accessibleName;
};

// The order here is the order of the buttons in the tool bar.
const SpanChoice kSpanChoices[] = {
    {TrendWindow::Span::TenMinutes, QT_TRANSLATE_NOOP("TrendWindow", "10 min"),
     QT_TRANSLATE_NOOP("TrendWindow", "Show 10 minutes")},
    {TrendWindow::Span::OneHour, QT_TRANSLATE_NOOP("TrendWindow", "1 h"), QT_TRANSLATE_NOOP("TrendWindow", "Show 1 hour")},
    {TrendWindow::Span::EightHours, QT_TRANSLATE_NOOP("TrendWindow", "8 h"),
     QT_TRANSLATE_NOOP("TrendWindow", "Show 8 hours")},
    {TrendWindow::Span::Day, QT_TRANSLATE_NOOP("TrendWindow", "24 h"), QT_TRANSLATE_NOOP("TrendWindow", "Show 24 hours")},
};

// Fewer buckets than this would draw a coarse line even in a small window.
constexpr int kMinimumBuckets = 200;
// A key pans by this share of the visible range, or zooms by this factor.
constexpr double kPanStep = 0.1;
// Plus shows 1/1.25 = 0.8 of the current range and minus 1.25 times it, both about the centre.
constexpr double kZoomStep = 1.25;
// Room above and below the data when the value axis follows it.
constexpr double kValueMargin = 0.05;
// The colour of the dotted grid lines on the black plot.
const QColor kGrid{64, 64, 64};
// How much of a channel's colour shades the periods of its alarm: enough to see at once on the
// black background, little enough to see the lines through it.
constexpr int kAlarmShadeAlpha = 60;
// The layer of the shades, under the graphs' "main" and over the grid.
const QString kAlarmLayer = QStringLiteral("alarms");

// The date-time ticker takes keys in seconds since the epoch as double, so 1,500 ms becomes 1.5.
double keyOf(qint64 utcMs)
{
    return double(utcMs) / 1000.0;
}

// The inverse of keyOf, rounded to the nearest millisecond: a key of 12.3456 gives 12346 ms.
qint64 msOf(double key)
{
    return std::llround(key * 1000.0);
}

// The grid starts hidden on every axis; buildPlot turns it on only for the time axis and the first
// channel's value axis, so eight value axes do not draw eight sets of lines.
void paintAxis(QCPAxis *axis, const QColor &colour)
{
    axis->setBasePen(QPen(colour));
    axis->setTickPen(QPen(colour));
    axis->setSubTickPen(QPen(colour));
    axis->setTickLabelColor(colour);
    axis->setLabelColor(colour);
    axis->grid()->setPen(QPen(kGrid, 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
    axis->grid()->setVisible(false);
}

} // namespace

// The return after the switch covers a Span made from an int outside the four values.
std::chrono::milliseconds TrendWindow::length(Span span)
{
    switch (span) {
    case Span::TenMinutes:
        return 10min;
    case Span::OneHour:
        return 1h;
    case Span::EightHours:
        return 8h;
    case Span::Day:
        return 24h;
    }
    return 10min;
}

// Qt::Window makes this a top-level window even though it has a parent.
TrendWindow::TrendWindow(ReadingHistory &history, const QString &baseName, const QList<TrendChannel> &channels,
                         QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
    , m_baseName(baseName)
{
    setObjectName(QStringLiteral("trendWindow"));
    setWindowTitle(tr("Trend - %1").arg(baseName));
    Look::paint(this, Look::kBlack, Look::kLightGrey);
    // The channels keep the order they are given in; that order decides their place in the
    // controls grid and the side of their value axis.
    for (const TrendChannel &channel : channels) {
        ChannelView channelView;
        channelView.channel = channel;
        m_channels.push_back(channelView);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildToolBar());
    layout->addWidget(buildDayBar());
    auto *controls = new QGridLayout;
    // Two controls per row: channel index 4 goes to row 2, column 0.
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        ChannelView &channelView = m_channels[i];
        const int n = channelView.channel.channel;
        channelView.controls = new TrendChannelControls(channelView.channel, this);
        controls->addWidget(channelView.controls, int(i / 2), int(i % 2));
        // The lambdas capture the channel number rather than the index, and the slots look it up
        // again through view().
        connect(channelView.controls, &TrendChannelControls::shownChanged, this,
                [this, n](bool shown) { setChannelShown(n, shown); });
        connect(channelView.controls, &TrendChannelControls::autoRangeChanged, this,
                [this, n](bool automatic) { setAutoRange(n, automatic); });
        connect(channelView.controls, &TrendChannelControls::fixedRangeChanged, this,
                [this, n](double lower, double upper) { setFixedRange(n, lower, upper); });
    }
    layout->addLayout(controls);

    // The plot is built before the scroll bar exists. buildPlot only sets the time range through
    // setTimeRange, whose flag keeps the user-range handler, and with it updateScrollBar, from
    // running this early.
    buildPlot();
    layout->addWidget(m_plot, 1);

    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setAccessibleName(tr("Scroll through time"));
    m_scrollBar->setFocusPolicy(Qt::StrongFocus);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &TrendWindow::onScrolled);
    layout->addWidget(m_scrollBar);

    m_readout = new QLabel(tr("Point at the plot for the time and the values there."), this);
    m_readout->setAccessibleName(tr("Reading under the pointer"));
    m_readout->setTextFormat(Qt::PlainText); // labels are the user's text, never markup
    layout->addWidget(m_readout);
    m_note = new QLabel(this);
    m_note->setAccessibleName(tr("Trend note"));
    m_note->setTextFormat(Qt::PlainText);
    // Hidden until setNote gives it text.
    m_note->hide();
    layout->addWidget(m_note);

    resize(960, 600);
    // History changes do not redraw directly: they go through the pacer, whose due signal calls
    // refresh, and refresh reports painted() back to it.
    connect(&m_history, &ReadingHistory::changed, &m_pacer, &PaintPacer::changed);
    connect(&m_pacer, &PaintPacer::due, this, &TrendWindow::refresh);
}

TrendWindow::~TrendWindow() = default;

QWidget *TrendWindow::buildToolBar()
{
    auto *bar = new QWidget(this);
    bar->setAccessibleName(tr("Time span and export"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // A QButtonGroup is exclusive by default, so checking one span button unchecks the others.
    m_spanButtons = new QButtonGroup(this);
    for (const SpanChoice &choice : kSpanChoices) {
        auto *button = new QPushButton(tr(choice.caption), bar);
        button->setAccessibleName(tr(choice.accessibleName));
        button->setCheckable(true);
        Look::plainButton(button);
        m_spanButtons->addButton(button, int(choice.span));
        layout->addWidget(button);
    }
    // Checks the button of the span the window starts with.
    m_spanButtons->button(int(m_span))->setChecked(true);
    connect(m_spanButtons, &QButtonGroup::idClicked, this, [this](int id) { setSpan(Span(id)); });

    m_pause = new QPushButton(tr("Pause"), bar);
    m_pause->setAccessibleName(tr("Pause"));
    m_pause->setAccessibleDescription(tr("Stops following the newest reading; press again to follow"));
    m_pause->setCheckable(true);
    Look::plainButton(m_pause);
    // setFollowing sets this button back under a signal blocker, so the toggle does not come round
    // a second time.
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) { setFollowing(!paused); });
    layout->addWidget(m_pause);
    layout->addStretch(1);

    auto *png = new QPushButton(tr("Export PNG..."), bar);
    png->setAccessibleName(tr("Export the visible range as a PNG picture"));
    Look::plainButton(png);
    connect(png, &QPushButton::clicked, this, &TrendWindow::askAndExportPng);
    layout->addWidget(png);
    auto *csv = new QPushButton(tr("Export CSV..."), bar);
    csv->setAccessibleName(tr("Export the visible range as CSV"));
    Look::plainButton(csv);
    connect(csv, &QPushButton::clicked, this, &TrendWindow::askAndExportCsv);
    layout->addWidget(csv);
    return bar;
}

QWidget *TrendWindow::buildDayBar()
{
    auto *bar = new QWidget(this);
    bar->setAccessibleName(tr("Days of the record"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);

    // The ampersands give the buttons and labels their Alt shortcuts; setBuddy hands the label's
    // shortcut to its box.
    m_previousDay = new QPushButton(tr("< &Previous day"), bar);
    m_previousDay->setAccessibleName(tr("Previous day"));
    m_previousDay->setAccessibleDescription(tr("Shows the day before the one shown that has a record"));
    Look::plainButton(m_previousDay);
    connect(m_previousDay, &QPushButton::clicked, this, [this] { stepDay(false); });
    layout->addWidget(m_previousDay);

    auto *dayLabel = new QLabel(tr("&Day:"), bar);
    layout->addWidget(dayLabel);
    m_dayChoice = new QComboBox(bar);
    m_dayChoice->setAccessibleName(tr("Day"));
    m_dayChoice->setAccessibleDescription(tr("The days that have a record; the span starts on the day chosen"));
    m_dayChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    dayLabel->setBuddy(m_dayChoice);
    // activated fires only on the user's choice, not when fillDayChoice refills the list, and the
    // day count is taken from the spin box as it stands.
    connect(m_dayChoice, &QComboBox::activated, this, [this](int index) {
        showDays(m_dayChoice->itemData(index).toDate(), m_dayCount->value());
    });
    layout->addWidget(m_dayChoice);

    auto *countLabel = new QLabel(tr("&for"), bar);
    layout->addWidget(countLabel);
    m_dayCount = new QSpinBox(bar);
    m_dayCount->setAccessibleName(tr("Number of days"));
    m_dayCount->setRange(1, RecordedDays::kMostDays);
    m_dayCount->setSuffix(tr(" days"));
    countLabel->setBuddy(m_dayCount);
    // Each step of the arrows would start a read: the span is taken when the typing is done.
    m_dayCount->setKeyboardTracking(false);
    // A new count only takes effect once a day has been chosen; while following, it waits for the
    // next choice of day.
    connect(m_dayCount, &QSpinBox::valueChanged, this, [this](int dayCount) {
        if (m_shownFirstDay)
            showDays(*m_shownFirstDay, dayCount);
    });
    layout->addWidget(m_dayCount);

    m_nextDay = new QPushButton(tr("&Next day >"), bar);
    m_nextDay->setAccessibleName(tr("Next day"));
    m_nextDay->setAccessibleDescription(tr("Shows the day after the one shown that has a record"));
    Look::plainButton(m_nextDay);
    connect(m_nextDay, &QPushButton::clicked, this, [this] { stepDay(true); });
    layout->addWidget(m_nextDay);
    layout->addStretch(1);
    // Called last, because it uses the previous and next buttons and the day choice, all made
    // above.
    fillDayChoice();
    return bar;
}

void TrendWindow::setRecordedDays(const RecordedDays &days)
{
    m_recordedDays = days;
    fillDayChoice();
}

void TrendWindow::fillDayChoice()
{
    // The blocker keeps clear() and addItem() from reporting a change of index while the list is
    // rebuilt.
    const QSignalBlocker blocker(m_dayChoice);
    m_dayChoice->clear();
    const QLocale locale;
    // Newest first: looking back starts from today.
    for (auto day = m_recordedDays.days().crbegin(); day != m_recordedDays.days().crend(); ++day)
        m_dayChoice->addItem(day->toString(Qt::ISODate) + QLatin1Char(' ') + locale.dayName(day->dayOfWeek(), QLocale::ShortFormat),
                             *day);
    // With no day chosen (following) nothing is selected. findData also gives -1 when the chosen
    // day has no record in the list.
    m_dayChoice->setCurrentIndex(m_shownFirstDay ? m_dayChoice->findData(*m_shownFirstDay) : -1);
    // While following there is no chosen day, so the steps count from today.
    const QDate from = m_shownFirstDay.value_or(QDate::currentDate());
    // Enabled when any recorded day lies before that day.
    m_previousDay->setEnabled(m_recordedDays.before(from).has_value());
    // While following, the newest day is on screen already.
    m_nextDay->setEnabled(m_shownFirstDay && m_recordedDays.after(from).has_value());
}

void TrendWindow::stepDay(bool forward)
{
    const QDate from = m_shownFirstDay.value_or(QDate::currentDate());
    // Steps to the nearest recorded day, skipping days without one: with records on Monday and
    // Wednesday, going back from Wednesday shows Monday. With none in that direction nothing
    // happens.
    if (const std::optional<QDate> day = forward ? m_recordedDays.after(from) : m_recordedDays.before(from))
        showDays(*day, m_dayCount->value());
}

void TrendWindow::showDays(QDate first, int dayCount)
{
    // An invalid date, such as an item without date data, changes nothing.
    if (!first.isValid())
        return;
    // The count is passed through boundedDayCount first, so the spin box, the range shown and the
    // signal all use the same number.
    dayCount = RecordedDays::boundedDayCount(dayCount);
    m_shownFirstDay = first;
    {
        // Blocked so that setting the count does not call showDays again through valueChanged.
        const QSignalBlocker blocker(m_dayCount);
        m_dayCount->setValue(dayCount);
    }
    fillDayChoice();
    // The chosen local days become a span in UTC milliseconds; showRange then stops following.
    const auto [fromMs, toMs] = RecordedDays::spanUtcMs(first, dayCount);
    showRange(fromMs, toMs);
    // Sent after the range is shown; the opener answers by reading those days' record files.
    Q_EMIT daysChosen(first, dayCount);
}

void TrendWindow::buildPlot()
{
    // The event filter sends the plot's key presses to eventFilter for panning and zooming.
    m_plot = new QCustomPlot(this);
    m_plot->setAccessibleName(tr("Trend plot"));
    m_plot->setAccessibleDescription(tr("Left and right arrows pan, plus and minus zoom, End follows the newest reading"));
    m_plot->setFocusPolicy(Qt::StrongFocus);
    m_plot->installEventFilter(this);
    m_plot->setBackground(QBrush(Look::kBlack));
    m_plot->axisRect()->setBackground(QBrush(Look::kBlack));
    // Antialiasing is dropped while dragging, to keep panning with the mouse smooth.
    m_plot->setNoAntialiasingOnDrag(true);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\nyyyy-MM-dd")); // local time
    m_plot->xAxis->setTicker(ticker);
    paintAxis(m_plot->xAxis, Look::kLightGrey);
    m_plot->xAxis->grid()->setVisible(true);

    m_plot->addLayer(kAlarmLayer, m_plot->layer(QStringLiteral("main")), QCustomPlot::limBelow);
    // Each channel gets a value axis of its own, alternately left and right, so that channels of
    // very different sizes can each fill the height.
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        ChannelView &channelView = m_channels[i];
        const bool left = i % 2 == 0;
        // The first two channels use the built-in left and right axes and the rest get new axes,
        // alternating sides: index 2 adds a second left axis and index 3 a second right one.
        QCPAxis *axis = i == 0 ? m_plot->yAxis
            : i == 1           ? m_plot->yAxis2
                               : m_plot->axisRect()->addAxis(left ? QCPAxis::atLeft : QCPAxis::atRight);
        // The right axis and any added axis need to be made visible explicitly.
        axis->setVisible(true);
        paintAxis(axis, channelView.channel.colour);
        axis->setLabel(channelView.channel.label);
        channelView.axis = axis;
        channelView.graph = m_plot->addGraph(m_plot->xAxis, axis);
        // One pixel wide: an antialiased line of a pixel and a half costs some thirty times as
        // much to draw (bench_trend), too much for a redraw several times a second.
        channelView.graph->setPen(QPen(channelView.channel.colour, 1));
        channelView.graph->setName(channelView.channel.label);
        // Two dashed lines per channel, made before showLimits places them or hides them while
        // there is no limit.
        channelView.lowLimit = addLimitLine(channelView);
        channelView.highLimit = addLimitLine(channelView);
        showLimits(channelView);
    }
    // Only the first channel's axis draws horizontal grid lines, so several value axes do not
    // stack their grids.
    if (!m_channels.empty())
        m_channels.front().axis->grid()->setVisible(true);

    // Only the time axis pans and zooms with the mouse; the value axes are the range controls'.
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Dragging and the wheel move only the time axis, so value ranges change only through the
    // channel controls.
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->axisRect()->setRangeDragAxes(m_plot->xAxis, nullptr);
    m_plot->axisRect()->setRangeZoomAxes(m_plot->xAxis, nullptr);
    // rangeChanged also fires when the code sets the range; m_settingRange tells those apart from
    // the user's drag and zoom.
    connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_settingRange)
            onTimeRangeChangedByUser();
    });
    // The readout follows the pointer's horizontal position only.
    connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent *event) { showReadout(event->pos().x()); });

    // The view starts one span wide and ends at the newest reading, or at the start of the live
    // readings while there is none yet.
    const qint64 right = m_history.newestUtcMs().value_or(m_history.liveSinceUtcMs());
    setTimeRange(right - length(m_span).count(), right);
}

// A linear search over the few channels drawn; nullptr for a channel number the window does not
// draw.
TrendWindow::ChannelView *TrendWindow::view(int channel)
{
    const auto found = std::find_if(m_channels.begin(), m_channels.end(),
                                     [channel](const ChannelView &v) { return v.channel.channel == channel; });
    return found == m_channels.end() ? nullptr : &*found;
}

const TrendWindow::ChannelView *TrendWindow::view(int channel) const
{
    // The non-const overload changes nothing, so casting away const here only shares the lookup.
    return const_cast<TrendWindow *>(this)->view(channel);
}

QCPGraph *TrendWindow::graph(int channel) const
{
    const ChannelView *channelView = view(channel);
    return channelView ? channelView->graph : nullptr;
}

void TrendWindow::setLabel(int channel, const QString &label)
{
    ChannelView *channelView = view(channel);
    if (!channelView)
        return;
    channelView->channel.label = label;
    channelView->controls->setLabel(label);
    channelView->axis->setLabel(label);
    channelView->graph->setName(label);
    // A queued replot merges several changes in one turn of the event loop into one redraw.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QCPItemStraightLine *TrendWindow::addLimitLine(const ChannelView &channelView)
{
    // The plot owns the item; it is removed with the plot.
    auto *line = new QCPItemStraightLine(m_plot);
    line->setPen(QPen(channelView.channel.colour, 1, Qt::DashLine));
    line->setSelectable(false);
    for (QCPItemPosition *end : {line->point1, line->point2})
        end->setAxes(m_plot->xAxis, channelView.axis);
    return line;
}

void TrendWindow::showLimits(ChannelView &channelView)
{
    // A limit line shows only while its channel's graph is shown and the limit is set; an unset
    // limit parks the line at 0, hidden.
    const bool shown = channelView.graph->visible();
    const auto place = [shown](QCPItemStraightLine *line, std::optional<double> limit) {
        line->setVisible(shown && limit.has_value());
        // Two points at the limit's height: the line runs through them across the whole plot.
        line->point1->setCoords(0, limit.value_or(0));
        line->point2->setCoords(1, limit.value_or(0));
    };
    place(channelView.lowLimit, channelView.limits.first);
    place(channelView.highLimit, channelView.limits.second);
}

void TrendWindow::setLimits(int channel, std::optional<double> low, std::optional<double> high)
{
    ChannelView *channelView = view(channel);
    // Unchanged limits cost no redraw, since the alarms' owner sends them again on every change.
    if (!channelView || channelView->limits == std::pair(low, high))
        return;
    channelView->limits = {low, high};
    showLimits(*channelView);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::setSpan(Span span)
{
    m_span = span;
    // Checking the button from code does not emit idClicked, so this does not call setSpan again.
    if (QAbstractButton *button = m_spanButtons->button(int(span)))
        button->setChecked(true);
    // While following, refresh places the new span at the newest reading.
    if (m_following) {
        refresh();
        return;
    }
    const qint64 right = visibleRange().second; // a paused view keeps its right edge
    showRange(right - length(span).count(), right);
}

void TrendWindow::setFollowing(bool following)
{
    // Also called by showRange with false whenever the code sets a range itself.
    m_following = following;
    if (following && m_shownFirstDay) {
        m_shownFirstDay.reset(); // back to the newest reading, away from the days chosen
        fillDayChoice();
    }
    {
        // Without the blocker the button's toggled signal would call setFollowing once more.
        const QSignalBlocker blocker(m_pause);
        m_pause->setChecked(!following);
    }
    if (following)
        refresh();
}

// The time axis range in milliseconds, rounded through msOf.
std::pair<qint64, qint64> TrendWindow::visibleRange() const
{
    const QCPRange range = m_plot->xAxis->range();
    return {msOf(range.lower), msOf(range.upper)};
}

void TrendWindow::showRange(qint64 fromMs, qint64 toMs)
{
    // An empty or reversed range is ignored and the view stays as it was.
    if (toMs <= fromMs)
        return;
    // An explicit range stops following; otherwise the next history change would move the view
    // back to the newest reading.
    setFollowing(false);
    setTimeRange(fromMs, toMs);
    fillGraphs();
    updateScrollBar();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::setTimeRange(qint64 fromMs, qint64 toMs)
{
    // QCustomPlot emits rangeChanged inside setRange, so the flag is up for exactly this change
    // and the user-range handler skips it.
    m_settingRange = true;
    m_plot->xAxis->setRange(keyOf(fromMs), keyOf(toMs));
    m_settingRange = false;
}

void TrendWindow::onTimeRangeChangedByUser()
{
    // Panning or zooming means looking at something other than the newest reading.
    setFollowing(false);
    fillGraphs();
    updateScrollBar();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::refresh()
{
    // The pacer hears of each refresh, including ones that stop at the visibility check below.
    m_pacer.painted();
    if (!isVisible())
        return; // showing the window draws it
    if (m_following) {
        const qint64 right = m_history.newestUtcMs().value_or(m_history.liveSinceUtcMs());
        setTimeRange(right - length(m_span).count(), right);
    }
    fillGraphs();
    updateScrollBar();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::fillGraphs()
{
    const auto [fromMs, toMs] = visibleRange();
    // One bucket per pixel of plot width, at least 200: ten minutes (600,000 ms) over 960 pixels
    // gives buckets of 625 ms; over 150 pixels it uses 200 buckets of 3,000 ms.
    const int buckets = std::max(m_plot->axisRect()->width(), kMinimumBuckets);
    // At least 1 ms, so that a view narrower than the bucket count does not ask for buckets of
    // zero length.
    const qint64 bucketMs = std::max<qint64>(1, (toMs - fromMs) / buckets);
    QVector<QCPGraphData> drawn;
    for (ChannelView &channelView : m_channels) {
        drawn.clear();
        // A hidden channel, or one the history does not hold, gets empty data, so nothing of it is
        // drawn or fitted.
        if (channelView.graph->visible() && ReadingHistory::isChannel(channelView.channel.channel)) {
            const std::vector<HistoryPoint> points =
                m_history.channel(channelView.channel.channel).reduced(fromMs, toMs, bucketMs);
            drawn.reserve(qsizetype(points.size()));
            // QCustomPlot leaves a gap at a NaN value: that is how a break shows.
            for (const HistoryPoint &point : points)
                drawn.append(QCPGraphData(keyOf(point.utcMs), point.isBreak() ? qQNaN() : double(point.value)));
        }
        // The true tells QCustomPlot the keys are already in ascending order, so reduced() must
        // return them in time order.
        channelView.graph->data()->set(drawn, true);
        // The value axis is fitted after the data is set, because it reads the graph's values.
        fitValueAxis(channelView);
        fillAlarmShades(channelView, fromMs, toMs);
    }
}

void TrendWindow::fillAlarmShades(ChannelView &channelView, qint64 fromMs, qint64 toMs)
{
    std::vector<AlarmPeriods::Period> inView;
    if (channelView.graph->visible()) {
        for (const AlarmPeriods::Period &period : m_history.alarmPeriods(channelView.channel.channel)) {
            // A period counts if it overlaps the view at all, even by touching an edge: with a
            // view from 10:00 to 10:10, an alarm from 09:55 to 10:00 is shaded.
            if (period.toUtcMs >= fromMs && period.fromUtcMs <= toMs)
                inView.push_back(period);
        }
    }
    // Alarms are few: the shades are made again rather than matched to the periods.
    for (QCPItemRect *shade : channelView.alarmShades)
        m_plot->removeItem(shade);
    channelView.alarmShades.clear();
    QColor fill = channelView.channel.colour;
    fill.setAlpha(kAlarmShadeAlpha);
    for (const AlarmPeriods::Period &period : inView) {
        auto *shade = new QCPItemRect(m_plot);
        shade->setLayer(kAlarmLayer);
        shade->setPen(Qt::NoPen);
        shade->setBrush(fill);
        shade->setSelectable(false);
        // From the alarm's start to its end in time, over the whole height.
        for (QCPItemPosition *corner : {shade->topLeft, shade->bottomRight})
            corner->setTypeY(QCPItemPosition::ptAxisRectRatio);
        shade->topLeft->setCoords(keyOf(period.fromUtcMs), 0);
        shade->bottomRight->setCoords(keyOf(period.toUtcMs), 1);
        channelView.alarmShades.push_back(shade);
    }
}

void TrendWindow::fitValueAxis(ChannelView &channelView)
{
    // With a fixed range the axis takes the controls' numbers, checked by setFixedRange when they
    // were set.
    if (!channelView.controls->isAutoRange()) {
        channelView.axis->setRange(channelView.controls->lower(), channelView.controls->upper());
        return;
    }
    bool found = false;
    // Only values within the visible time range count, positive and negative alike.
    const QCPRange values = channelView.graph->getValueRange(found, QCP::sdBoth, m_plot->xAxis->range());
    if (!found)
        return; // nothing in view: the axis keeps its range
    // The room is 5% of the spread: values from 10 to 20 show from 9.5 to 20.5. A flat line at 50
    // gets max(1, 2.5) = 2.5, showing 47.5 to 52.5, and a flat line at 0 gets 1.
    const double margin = values.size() > 0 ? values.size() * kValueMargin : std::max(1.0, std::abs(values.lower) * kValueMargin);
    channelView.axis->setRange(values.lower - margin, values.upper + margin);
}

void TrendWindow::updateScrollBar()
{
    const auto [fromMs, toMs] = visibleRange();
    // The bar covers the history and the view together, whichever reaches further, in whole
    // seconds from m_scrollOriginMs.
    const qint64 lowest = std::min(m_history.earliestUtcMs().value_or(fromMs), fromMs);
    const qint64 highest = std::max(m_history.newestUtcMs().value_or(toMs), toMs);
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollOriginMs = lowest;
    // For a history from 08:00 to 10:00 and a view from 09:00 to 09:10, the range is 0 to 7,200 -
    // 600 = 6,600, with a page of 600, a step of 60 and the value 3,600.
    m_scrollBar->setRange(0, int((highest - lowest - (toMs - fromMs)) / 1000));
    m_scrollBar->setPageStep(std::max(1, int((toMs - fromMs) / 1000)));
    m_scrollBar->setSingleStep(std::max(1, int((toMs - fromMs) * kPanStep / 1000)));
    m_scrollBar->setValue(int((fromMs - lowest) / 1000));
}

void TrendWindow::onScrolled(int value)
{
    const auto [fromMs, toMs] = visibleRange();
    // The bar's value is seconds from the origin set in updateScrollBar; the view keeps its width.
    const qint64 from = m_scrollOriginMs + qint64(value) * 1000;
    showRange(from, from + (toMs - fromMs));
}

void TrendWindow::panBy(double fractionOfSpan)
{
    const auto [fromMs, toMs] = visibleRange();
    // A ten-minute view moved by 0.1 shifts by 60,000 ms; a negative fraction moves back in time.
    const auto shift = qint64(double(toMs - fromMs) * fractionOfSpan);
    showRange(fromMs + shift, toMs + shift);
}

void TrendWindow::zoomBy(double factor)
{
    const auto [fromMs, toMs] = visibleRange();
    const qint64 centre = fromMs + (toMs - fromMs) / 2;
    // The view keeps its centre and is never narrower than 2 s: zooming in on ten minutes leaves 8
    // minutes, a half of 240,000 ms.
    const auto half = std::max<qint64>(1000, qint64(double(toMs - fromMs) * factor / 2));
    showRange(centre - half, centre + half);
}

bool TrendWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the plot are handled; a handled key returns true and goes no further,
    // and every other key passes on.
    if (watched == m_plot && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
            panBy(-kPanStep);
            return true;
        case Qt::Key_Right:
            panBy(kPanStep);
            return true;
        case Qt::Key_Plus:
        // Equals counts as plus, so zooming in needs no Shift on keyboards where + shares that
        // key.
        case Qt::Key_Equal:
            zoomBy(1.0 / kZoomStep);
            return true;
        case Qt::Key_Minus:
            zoomBy(kZoomStep);
            return true;
        // End returns to following, which also clears the chosen day.
        case Qt::Key_End:
            setFollowing(true);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrendWindow::setChannelShown(int channel, bool shown)
{
    ChannelView *channelView = view(channel);
    if (!channelView)
        return;
    // The value axis is hidden with its graph, and the checkbox is set for calls that did not come
    // from it; if it already agrees it stays silent.
    channelView->graph->setVisible(shown);
    channelView->axis->setVisible(shown);
    channelView->controls->setShown(shown);
    showLimits(*channelView);
    // Refilling draws or empties the channel's data and its alarm shades to match.
    fillGraphs();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

bool TrendWindow::isChannelShown(int channel) const
{
    const ChannelView *channelView = view(channel);
    return channelView && channelView->graph->visible();
}

void TrendWindow::setAutoRange(int channel, bool automatic)
{
    ChannelView *channelView = view(channel);
    if (!channelView)
        return;
    // Only on a switch from automatic to fixed; the controls' setFixedRange blocks its signals, so
    // this does not come back as a range edit.
    if (!automatic && channelView->controls->isAutoRange()) {
        // A fixed range starts from what is shown, so that switching changes nothing at first.
        const QCPRange shown = channelView->axis->range();
        channelView->controls->setFixedRange(shown.lower, shown.upper);
    }
    // If the box already agrees, as when the call came from it, this emits nothing.
    channelView->controls->setAutoRange(automatic);
    fitValueAxis(*channelView);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::setFixedRange(int channel, double lower, double upper)
{
    ChannelView *channelView = view(channel);
    // The comparison also rejects NaN, since any comparison with NaN is false.
    if (!channelView || !(lower < upper))
        return; // an empty or reversed range would hide the line; the axis keeps its range
    channelView->controls->setFixedRange(lower, upper);
    // A range set from code switches the channel to a fixed range as well, so fitValueAxis uses
    // it.
    channelView->controls->setAutoRange(false);
    fitValueAxis(*channelView);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

std::pair<double, double> TrendWindow::valueRange(int channel) const
{
    const ChannelView *channelView = view(channel);
    // A channel the window does not draw gives {0, 0}.
    if (!channelView)
        return {};
    return {channelView->axis->range().lower, channelView->axis->range().upper};
}

void TrendWindow::setRecord(HistoryLoader::FileReader reader, ReadingExport::DayFile dayFile)
{
    m_recordReader = std::move(reader);
    m_recordDayFile = std::move(dayFile);
}

bool TrendWindow::exportCsv(const QString &path, QString *error) const
{
    QList<WideCsv::Column> columns;
    // Only shown channels become columns, in the window's order, over the visible time range.
    for (const ChannelView &channelView : m_channels) {
        if (channelView.graph->visible())
            columns.append({channelView.channel.channel, channelView.channel.label});
    }
    const auto [fromMs, toMs] = visibleRange();
    // QSaveFile writes to a temporary file and replaces the target only on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The export reads the history and, through the record's reader and day file names, the record
    // too.
    const ReadingExport readings(m_history, m_recordReader, m_recordDayFile);
    // Times are written in the system's time zone.
    if (!readings.write(file, columns, fromMs, toMs, QTimeZone::systemTimeZone(), error))
        return false; // the file is left as it was
    if (file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool TrendWindow::exportPng(const QString &path, QString *error)
{
    // savePng with no size given takes the plot's current size on screen.
    if (m_plot->savePng(path))
        return true;
    if (error)
        *error = tr("The picture could not be written to %1").arg(QDir::toNativeSeparators(path));
    return false;
}

void TrendWindow::askAndExportCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export CSV"),
                                                      QDir::home().filePath(m_baseName + QLatin1String("-trend.csv")),
                                                      tr("CSV files (*.csv)"));
    QString error;
    // An empty path means the dialog was cancelled: nothing is written and no message shown.
    if (!path.isEmpty() && !exportCsv(path, &error))
        QMessageBox::warning(this, tr("Export CSV"), tr("The CSV file could not be written: %1").arg(error));
}

void TrendWindow::askAndExportPng()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export PNG"),
                                                      QDir::home().filePath(m_baseName + QLatin1String("-trend.png")),
                                                      tr("PNG pictures (*.png)"));
    QString error;
    if (!path.isEmpty() && !exportPng(path, &error))
        QMessageBox::warning(this, tr("Export PNG"), error);
}

void TrendWindow::setNote(const QString &text)
{
    // Empty text hides the note, so clearing it also frees its room.
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

QString TrendWindow::readoutAt(qint64 utcMs) const
{
    const QLocale locale;
    // The time is local, in a fixed format; the values are written in the locale with seven
    // significant digits, and a dash where a channel has no reading there.
    QStringList parts{QDateTime::fromMSecsSinceEpoch(utcMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    for (const ChannelView &channelView : m_channels) {
        if (!channelView.graph->visible() || !ReadingHistory::isChannel(channelView.channel.channel))
            continue;
        const std::optional<HistoryPoint> reading = m_history.channel(channelView.channel.channel).readingAt(utcMs);
        parts.append(channelView.channel.label + QLatin1String(": ")
                     + (reading ? locale.toString(reading->value, 'g', 7) : QStringLiteral("-")));
    }
    return parts.join(QLatin1String("   "));
}

void TrendWindow::showReadout(int pixelX)
{
    // The pointer's pixel becomes a key on the time axis and then milliseconds.
    m_readout->setText(readoutAt(msOf(m_plot->xAxis->pixelToCoord(pixelX))));
}

void TrendWindow::showEvent(QShowEvent *event)
{
    // refresh() returns early while the window is hidden, so it runs here to catch up with changes
    // made while hidden.
    QWidget::showEvent(event);
    refresh();
}
