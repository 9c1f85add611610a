/*
 * Finds the instrument over the serial link and acts on each line it sends back. Timer1 repeatedly
 * calls InitPort, which configures the port, opens it, sends the identify query and arms TimerCom;
 * any line, even an overlong one, stops TimerCom, otherwise onResponseTimeout reports the silence.
 * A line equal to ucApp stops the search and either starts the sampling cycle or sends a single
 * sample request, depending on STime. A channel line is parsed and handed to ChannelValues. A port
 * failure shows the error and starts the search again.
 */
#include "device_search.h"

#include "channel_values.h"
#include "monitor_view.h"
#include "sampling_cycle.h"
#include "timing.h"
#include "value_text.h"

#include "device/commands.h"
#include "device/number_reader.h"
#include "settings/settings_record.h"

#include <limits>

namespace {

// A line longer than a 16-bit length is not handled, only reported.
constexpr qsizetype kLongestHandledLine = std::numeric_limits<qint16>::max();
// channelOf reads exactly these four bytes; the value text starts right after them.
constexpr qsizetype kChannelPrefixLength = 4; // "C01=" to "C08="

// The channel a line reports, or 0 when it is no channel line.
int channelOf(QByteArrayView line)
{
    // The size test comes first, so indexes 0 to 3 are in range. For example "C03=1.5" gives 3,
    // while "C09=" and "C00=" give 0.
    if (line.size() < kChannelPrefixLength || line[0] != 'C' || line[1] != '0' || line[3] != '=')
        return 0;
    const char digit = line[2];
    return digit >= '1' && digit <= '8' ? digit - '0' : 0;
}

QString portErrorText(const SerialError &error)
{
    switch (error.number) {
    case SerialError::InvalidPortNumber:
        return QStringLiteral("Invalid Port Number!");
    case SerialError::PortAlreadyOpen:
        return QStringLiteral("Port already open!");
    default:
        // Other error numbers are shown as they are: error 5 reads "COM Port comm-error! 5".
        return QLatin1String("COM Port comm-error! ") + IntToText(error.number);
    }
}

} // namespace

DeviceSearch::DeviceSearch(const SettingsRecord &settings, const QString &baseName, MonitorView &view,
                           SerialLink &link, SamplingCycle &sampling, ChannelValues &channels, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_baseName(baseName)
    , m_view(view)
    , m_link(link)
    , m_sampling(sampling)
    , m_channels(channels)
{
    m_Timer1.setInterval(Timing::kSearchInterval);
    m_TimerCom.setInterval(Timing::kResponseTimeout);
    connect(&m_Timer1, &QTimer::timeout, this, &DeviceSearch::InitPort);
    connect(&m_TimerCom, &QTimer::timeout, this, &DeviceSearch::onResponseTimeout);
    // Builds the status prefix before any line can arrive, because ProcessLine truncates to its
    // length.
    settingsApplied();
}

void DeviceSearch::start()
{
    Timing::startIfStopped(m_Timer1);
}

void DeviceSearch::settingsApplied()
{
    m_lineStatus = QLatin1String("COM:") + IntToText(m_settings.ComPort) + QLatin1String(" Baud:")
                   + QString::fromLatin1(m_settings.Baud) + QLatin1String(" COM data: ");
    // ProcessLine cuts m_lineStatus back to this length for each line, so the prefix is built only
    // when the settings change.
    m_linePrefixLength = m_lineStatus.size();
}

QString DeviceSearch::portDescription() const
{
    return QLatin1String("COM") + IntToText(m_settings.ComPort) + QLatin1String(" at ")
           + QString::fromLatin1(m_settings.Baud) + QLatin1String(" baud");
}

void DeviceSearch::InitPort()
{
    // If configuring fails, TimerCom is not armed; Timer1 keeps running, so the next tick tries
    // again.
    if (SerialError error = m_link.configure(m_settings.Baud)) {
        showPortError(error);
        return;
    }
    m_view.setStatusColour(StatusColour::Wait);
    m_view.setStatusText(u"Searching for uc code...");
    // A running timeout is not restarted, so the silence is counted from the first unanswered
    // query, not from the latest one.
    Timing::startIfStopped(m_TimerCom);
    if (SerialError error = m_link.openAndIdentify())
        showPortError(error);
}

void DeviceSearch::showPortError(const SerialError &error)
{
    m_view.setStatusColour(StatusColour::Alarm);
    m_view.setStatusText(portErrorText(error));
    m_view.setStatusDetail(error.detail.isEmpty() ? portDescription()
                                                  : portDescription() + QLatin1String(": ") + error.detail);
}

void DeviceSearch::onResponseTimeout()
{
    // Stopped so the silence is reported once, until the next InitPort arms the timer again.
    m_TimerCom.stop();
    m_view.setStatusColour(StatusColour::Alarm);
    m_view.setStatusText(u"No response!");
    m_view.setStatusDetail(QLatin1String("The instrument did not answer on ") + portDescription()
                           + QLatin1String(". Check the cable, the port number, the baud rate and the ucApp name \"")
                           + QString::fromLatin1(m_settings.ucApp) + QLatin1String("\"."));
}

void DeviceSearch::ProcessLine(QByteArrayView line)
{
    // Any line counts as an answer, whatever its content.
    m_TimerCom.stop();
    // Such a line is not copied into the status text.
    if (line.size() > kLongestHandledLine) {
        m_view.setStatusText(u"???");
        return;
    }
    m_lineStatus.truncate(m_linePrefixLength);
    m_lineStatus.append(QLatin1StringView(line.data(), line.size()));
    m_view.setStatusText(m_lineStatus);

    // The identity test and the channel test below are independent, so one line can pass both.
    if (line == m_settings.ucApp) {
        m_view.setDeviceCode(QLatin1String("Ardelis: uc=") + QLatin1StringView(line.data(), line.size())
                             + QLatin1String("  pc=") + m_baseName);
        m_view.setStatusText(QString(QLatin1String("Found: ") + QLatin1StringView(line.data(), line.size())));
        m_Timer1.stop();
        m_view.setStatusColour(StatusColour::Found);
        // With a positive STime the sampling cycle takes over; otherwise only one sample request
        // is sent.
        if (m_settings.STime > 0)
            m_sampling.startAfterIdentity();
        else
            m_link.SendCommand(Commands::SampleRequest);
    }

    if (const int channel = channelOf(line)) {
        const double value = ParseNumberPrefix(line.sliced(kChannelPrefixLength));
        if (!m_channels.ShowValue(channel, value))
            m_view.setStatusText(u"???");
    }
}

void DeviceSearch::ProcessOverlongLine()
{
    m_TimerCom.stop();
    m_view.setStatusText(u"???");
}

void DeviceSearch::PortFailed(const SerialError &error)
{
    // The device went away or failed under us: the port is closed already. Say so and search
    // again, so that the instrument is found by itself when it comes back.
    m_TimerCom.stop();
    showPortError(error);
    // start leaves a running Timer1 alone, so a failure during a search does not reset the
    // search's pace.
    start();
}
