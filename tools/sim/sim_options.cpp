// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "sim_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace {

// Printed by showHelp() above the option list, so it explains the command protocol, the output
// lines and how the fault options fit together, rather than any single option.
const QString kDescription = QStringLiteral(
    "Simulated instrument on a pseudo-terminal, for running the monitor without hardware.\n"
    "\n"
    "The first line of standard output is \"device: <slave device path>\"; the line is printed again\n"
    "with the new path after every replug. Open that device (or the --link) as the serial port.\n"
    "\n"
    "Commands end in a carriage return; line feeds are ignored:\n"
    "  I?             answers the application name and a carriage return\n"
    "  RKA            answers eight lines C01=<value> .. C08=<value>, each ending in a carriage return\n"
    "  C01=0..C04=0   sets that channel to zero; it drifts on from there (no answer)\n"
    "Anything else is logged and ignored. Channel values drift slowly (a sine wave per channel plus\n"
    "a little noise); the same --seed and the same commands give the same values.\n"
    "\n"
    "Each received command and each answer is logged with a timestamp on standard error.\n"
    "SIGINT, SIGTERM and SIGHUP end the simulator cleanly and remove the --link.\n"
    "\n"
    "Faults to try the monitor with: a device that never reads (--never-read), one that repeats its\n"
    "name nonstop (--spam-identity), a cable pulled and plugged in again (--unplug-after,\n"
    "--replug-after), and a link that disappears for a while and comes back to the same device\n"
    "(--link-gone-after, --link-back-after).\n"
    "\n"
    "For measuring what happens to a reading downstream: --push-every sends readings on its own\n"
    "rhythm, --counting makes each one tell which it is, and the conversation log gives the time\n"
    "each line was written.");

// Accepts a decimal number of seconds, rejecting text that is not a number, NaN, infinity, zero,
// negatives and anything above 1e6 seconds; the cap keeps seconds * 1000 (at most 1e9) far inside
// the range of llround.
bool parseSeconds(const QString &text, std::chrono::milliseconds &result)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 1e6)
        return false;
    // Rounds to the nearest millisecond: "2.5" gives 2500 ms, and "0.0004" passes the check above
    // yet gives 0 ms, which only --push-every rejects afterwards.
    result = std::chrono::milliseconds{std::llround(seconds * 1000.0)};
    return true;
}

} // namespace

// Gives the options or nothing with error filled in; --help and --version never return here,
// because showHelp() and showVersion() print and end the process.
std::optional<SimOptions> SimOptions::fromCommandLine(const QCoreApplication &app, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    parser.addHelpOption();
    parser.addVersionOption();

    // An option built with a value name takes a value, and value() gives an empty string when it
    // is not set; options built without one, such as --silent, are flags read only with isSet().
    const QCommandLineOption link(QStringLiteral("link"),
        QStringLiteral("Create a symbolic link at <path> to the slave device, replacing an existing link "
                       "(never a regular file). Re-pointed after a replug, removed on exit."),
        QStringLiteral("path"));
    // The fourth argument is the default, so value(name) gives the default text when --name is
    // absent, and the empty check below catches only an explicitly empty --name.
    const QCommandLineOption name(QStringLiteral("name"),
        QStringLiteral("Application name answered to I? (default KVD7351)."), QStringLiteral("name"),
        QStringLiteral("KVD7351"));
    const QCommandLineOption units(QStringLiteral("units"),
        QStringLiteral("Text appended after every channel value, taken literally (e.g. \"V\" or \" mA\")."),
        QStringLiteral("text"));
    // With the default "1", toUInt below always has text to read even when --seed is absent.
    const QCommandLineOption seed(QStringLiteral("seed"),
        QStringLiteral("Seed of the drift, noise and damage (default 1)."), QStringLiteral("n"),
        QStringLiteral("1"));
    const QCommandLineOption silent(QStringLiteral("silent"),
        QStringLiteral("Never answer (commands are still logged and resets still apply)."));
    const QCommandLineOption delay(QStringLiteral("delay"),
        QStringLiteral("Send every answer line <ms> milliseconds after its command."), QStringLiteral("ms"));
    const QCommandLineOption lowercase(QStringLiteral("lowercase"),
        QStringLiteral("Answer in lower case (\"kvd7351\", \"c01=...\")."));
    const QCommandLineOption broken(QStringLiteral("broken"),
        QStringLiteral("Damage <percent> of the answer lines at random: truncated, missing its carriage "
                       "return, or with garbage bytes inserted."),
        QStringLiteral("percent"));
    const QCommandLineOption garbage(QStringLiteral("garbage"),
        QStringLiteral("Send random bytes (all 256 values) between the lines, <rate> bytes per second "
                       "on average, while the device is open."),
        QStringLiteral("rate"));
    const QCommandLineOption unplugAfter(QStringLiteral("unplug-after"),
        QStringLiteral("Pull the cable <s> seconds after start: close the pseudo-terminal (the other "
                       "side sees a hang-up) and leave the --link pointing nowhere, as a link to an "
                       "unplugged adapter does."),
        QStringLiteral("s"));
    const QCommandLineOption replugAfter(QStringLiteral("replug-after"),
        QStringLiteral("With --unplug-after: <s> seconds after unplugging, open a new pseudo-terminal, "
                       "re-point the --link to it and print its \"device:\" line. Happens once."),
        QStringLiteral("s"));
    const QCommandLineOption flood(QStringLiteral("flood"),
        QStringLiteral("After the first RKA, send channel lines C01=..C08= (cycling) as fast as the "
                       "reader takes them."));
    const QCommandLineOption floodNow(QStringLiteral("flood-now"),
        QStringLiteral("Like --flood, but start as soon as the device is opened."));
    const QCommandLineOption floodLines(QStringLiteral("flood-lines"),
        QStringLiteral("Stop the flood after <n> lines and print on standard output \"flood: lines=<n> "
                       "bytes=<b> seconds=<s> longest-blocked-write-ms=<ms>\", the last being the "
                       "longest time the reader kept a write waiting."),
        QStringLiteral("n"));
    const QCommandLineOption spamIdentity(QStringLiteral("spam-identity"),
        QStringLiteral("From the moment the device is opened, send the application name line after line "
                       "as fast as the reader takes them (ends with --flood-lines like a flood)."));
    const QCommandLineOption neverRead(QStringLiteral("never-read"),
        QStringLiteral("Never read what the monitor writes: commands go unanswered and, once the "
                       "pseudo-terminal is full, the monitor's writes block."));
    const QCommandLineOption linkGoneAfter(QStringLiteral("link-gone-after"),
        QStringLiteral("With --link: remove the link <s> seconds after start, as the system does while an "
                       "adapter restarts; the device itself stays open and answering."),
        QStringLiteral("s"));
    const QCommandLineOption linkBackAfter(QStringLiteral("link-back-after"),
        QStringLiteral("With --link-gone-after: <s> seconds after removing the link, make it again to the "
                       "same device. Happens once."),
        QStringLiteral("s"));
    const QCommandLineOption pushEvery(QStringLiteral("push-every"),
        QStringLiteral("Without being asked, send a reading of every channel (the lines an RKA gets) every "
                       "<s> seconds while the device is open. Requests are still answered."),
        QStringLiteral("s"));
    const QCommandLineOption counting(QStringLiteral("counting"),
        QStringLiteral("Every channel reads the number of readings taken of it so far (1.000, 2.000, ...) "
                       "instead of a drifting value, so that each reading can be traced; a reset starts "
                       "the count again."));
    const QCommandLineOption value(QStringLiteral("value"),
        QStringLiteral("Channel <n> reads <v> at its first reading and <step> more at each one after (a ramp; "
                       "without :<step> it stays at <v>), free of noise. May be given for several channels."),
        QStringLiteral("n=v[:step]"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
        QStringLiteral("Do not log the conversation (errors are still reported)."));

    // An option left out of this list is reported by parse() as unknown when it appears on the
    // command line.
    parser.addOptions({link, name, units, seed, silent, delay, lowercase, broken, garbage, unplugAfter,
                       replugAfter, linkGoneAfter, linkBackAfter, flood, floodNow, spamIdentity, floodLines,
                       neverRead, pushEvery, counting, value, quiet});
    // parse() rather than process(), so that every usage error is reported the same way.
    if (!parser.parse(app.arguments())) {
        // errorText() covers unknown options and options that are missing their value.
        error = parser.errorText();
        return std::nullopt;
    }
    // showVersion() exits, so with both --version and --help only the version is printed.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // Both spellings print the same help through showHelp(0) and end with status 0.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);

    // No positional arguments are accepted; only the first is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return std::nullopt;
    }

    SimOptions options;
    options.linkPath = parser.value(link);
    // An empty linkPath is what the later checks read as no --link, so an explicit "--link=" is
    // refused here instead of silently giving no link.
    if (parser.isSet(link) && options.linkPath.isEmpty()) {
        error = QStringLiteral("--link needs a path");
        return std::nullopt;
    }

    options.name = parser.value(name).toUtf8();
    // Answer lines end in a carriage return, so one inside the name would split the identity
    // answer into two lines.
    if (options.name.isEmpty() || options.name.contains('\r')) {
        error = QStringLiteral("--name must be a non-empty text without carriage return");
        return std::nullopt;
    }
    // Units have no default and may be empty; leading spaces are kept, so " mA" gives "1.000 mA"
    // rather than "1.000mA".
    options.units = parser.value(units).toUtf8();
    if (options.units.contains('\r')) {
        error = QStringLiteral("--units must not contain a carriage return");
        return std::nullopt;
    }

    bool ok = false;
    // toUInt sets ok to false for anything that is not a whole number inside 0..4294967295; ok is
    // reused by the later conversions, each of which overwrites it.
    options.seed = parser.value(seed).toUInt(&ok);
    if (!ok) {
        error = QStringLiteral("--seed needs a whole number from 0 to 4294967295");
        return std::nullopt;
    }

    options.silent = parser.isSet(silent);
    options.lowercase = parser.isSet(lowercase);
    options.quiet = parser.isSet(quiet);
    options.neverRead = parser.isSet(neverRead);
    options.counting = parser.isSet(counting);

    if (parser.isSet(delay)) {
        const int ms = parser.value(delay).toInt(&ok);
        // Unlike the options measured in seconds, 0 is accepted here.
        if (!ok || ms < 0) {
            error = QStringLiteral("--delay needs a whole number of milliseconds, 0 or more");
            return std::nullopt;
        }
        options.answerDelay = std::chrono::milliseconds{ms};
    }
    if (parser.isSet(broken)) {
        options.brokenPercent = parser.value(broken).toDouble(&ok);
        if (!ok || !(options.brokenPercent >= 0.0 && options.brokenPercent <= 100.0)) {
            error = QStringLiteral("--broken needs a percentage from 0 to 100");
            return std::nullopt;
        }
    }
    if (parser.isSet(garbage)) {
        options.garbageBytesPerSecond = parser.value(garbage).toDouble(&ok);
        // Same negated range test as --broken, with an upper cap of 1e8 bytes per second.
        if (!ok || !(options.garbageBytesPerSecond >= 0.0 && options.garbageBytesPerSecond <= 1e8)) {
            error = QStringLiteral("--garbage needs a rate from 0 to 100000000 bytes per second");
            return std::nullopt;
        }
    }

    if (parser.isSet(unplugAfter)) {
        std::chrono::milliseconds after{};
        if (!parseSeconds(parser.value(unplugAfter), after)) {
            error = QStringLiteral("--unplug-after needs a number of seconds greater than 0");
            return std::nullopt;
        }
        options.unplugAfter = after;
    }
    if (parser.isSet(replugAfter)) {
        std::chrono::milliseconds after{};
        if (!parseSeconds(parser.value(replugAfter), after)) {
            error = QStringLiteral("--replug-after needs a number of seconds greater than 0");
            return std::nullopt;
        }
        // Reliable only because --unplug-after is parsed in the block above; a malformed value is
        // reported before the missing companion option.
        if (!options.unplugAfter) {
            error = QStringLiteral("--replug-after needs --unplug-after");
            return std::nullopt;
        }
        options.replugAfter = after;
    }

    if (parser.isSet(linkGoneAfter)) {
        std::chrono::milliseconds after{};
        if (!parseSeconds(parser.value(linkGoneAfter), after)) {
            error = QStringLiteral("--link-gone-after needs a number of seconds greater than 0");
            return std::nullopt;
        }
        // Relies on linkPath having been read above; the same order dependence holds for the
        // --unplug-after test that follows.
        if (options.linkPath.isEmpty()) {
            error = QStringLiteral("--link-gone-after needs --link");
            return std::nullopt;
        }
        if (options.unplugAfter) {
            error = QStringLiteral("--link-gone-after and --unplug-after contradict each other");
            return std::nullopt;
        }
        options.linkGoneAfter = after;
    }
    if (parser.isSet(linkBackAfter)) {
        std::chrono::milliseconds after{};
        if (!parseSeconds(parser.value(linkBackAfter), after)) {
            error = QStringLiteral("--link-back-after needs a number of seconds greater than 0");
            return std::nullopt;
        }
        // Each follow-up option is checked against the one parsed just before it, so these blocks
        // must stay in this order.
        if (!options.linkGoneAfter) {
            error = QStringLiteral("--link-back-after needs --link-gone-after");
            return std::nullopt;
        }
        options.linkBackAfter = after;
    }

    if (parser.isSet(pushEvery)) {
        std::chrono::milliseconds every{};
        // Rounded to whole milliseconds; 0 would be a flood, which has options of its own.
        if (!parseSeconds(parser.value(pushEvery), every) || every.count() == 0) {
            error = QStringLiteral("--push-every needs a number of seconds of at least 0.001");
            return std::nullopt;
        }
        options.pushEvery = every;
    }

    // values() gives every --value occurrence in command-line order, so a channel named twice
    // yields two entries.
    for (const QString &text : parser.values(value)) {
        // One digit 1 to 8, an equals sign, a start made of everything up to the first colon, then
        // an optional step: "3=2.5:0.1" gives channel 3, start 2.5, step 0.1; "9=1" and "3=" do
        // not match.
        static const QRegularExpression form(QStringLiteral(R"(^([1-8])=([^:]+)(?::(.+))?$)"));
        const QRegularExpressionMatch match = form.match(text);
        bool startOk = false;
        // stepOk starts true because a missing step is valid, while startOk starts false so that a
        // failed match is rejected.
        bool stepOk = true;
        SimOptions::ScriptedValue scripted;
        if (match.hasMatch()) {
            // Cannot fail, since the capture is a single digit from 1 to 8.
            scripted.channel = match.captured(1).toInt();
            scripted.start = match.captured(2).toDouble(&startOk); // QString::toDouble reads the C locale
            if (match.hasCaptured(3))
                scripted.stepPerReading = match.captured(3).toDouble(&stepOk);
        }
        if (!startOk || !stepOk || !std::isfinite(scripted.start) || !std::isfinite(scripted.stepPerReading)) {
            error = QStringLiteral("--value needs <channel 1 to 8>=<number>[:<number>], not \"%1\"").arg(text);
            return std::nullopt;
        }
        options.scriptedValues.append(scripted);
    }

    // Counts the flood flags that are set: --flood with --flood-now gives 2 and is refused.
    const int floodKinds = int(parser.isSet(flood)) + int(parser.isSet(floodNow)) + int(parser.isSet(spamIdentity));
    if (floodKinds > 1) {
        error = QStringLiteral("--flood, --flood-now and --spam-identity exclude each other");
        return std::nullopt;
    }
    if (parser.isSet(spamIdentity)) {
        // --spam-identity is an immediate flood of identity lines, so it shares the flood
        // machinery, --flood-lines included; the other two kinds keep the default floodLine.
        options.flood = Flood::Immediately;
        options.floodLine = FloodLine::Identity;
    } else if (parser.isSet(floodNow)) {
        options.flood = Flood::Immediately;
    } else if (parser.isSet(flood)) {
        options.flood = Flood::AfterFirstSample;
    }
    if (parser.isSet(floodLines)) {
        const qint64 lines = parser.value(floodLines).toLongLong(&ok);
        // Zero, negative and non-numeric counts are refused before the flood check, so a bad
        // number is reported first.
        if (!ok || lines <= 0) {
            error = QStringLiteral("--flood-lines needs a whole number greater than 0");
            return std::nullopt;
        }
        // Only valid because the flood kind was settled just above.
        if (options.flood == Flood::Off) {
            error = QStringLiteral("--flood-lines needs --flood, --flood-now or --spam-identity");
            return std::nullopt;
        }
        options.floodLines = lines;
    }
    // These cross-checks come after all parsing, so the order in which options appear on the
    // command line makes no difference.
    if (options.pushEvery && options.silent) {
        error = QStringLiteral("--silent contradicts --push-every");
        return std::nullopt;
    }
    if (options.flood != Flood::Off && options.silent) {
        error = QStringLiteral("--silent contradicts --flood, --flood-now and --spam-identity");
        return std::nullopt;
    }
    // The flood would wait for an RKA that --never-read never reads, so it could never start.
    if (options.flood == Flood::AfterFirstSample && options.neverRead) {
        error = QStringLiteral("--flood waits for a sample request, which --never-read never reads; use --flood-now");
        return std::nullopt;
    }

    return options;
}
