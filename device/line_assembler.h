#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Turns received characters into lines. A carriage return ends a line, line feeds are dropped
// wherever they stand, and empty lines never come out, so CR LF and LF CR both end a line once.
//
// A device that never sends a carriage return must not be able to grow the buffer without bound:
// a line longer than kMaxLineLength is discarded up to its carriage return and reported as
// overlong instead of being handed over.
class LineAssembler
{
public:
    static constexpr qsizetype kMaxLineLength = 256 * 1024;

    enum class Outcome { None, Line, Overlong };
    struct Result
    {
        Outcome outcome = Outcome::None;
        QByteArrayView line; // valid until the next call to feed()
    };

    LineAssembler() { m_buffer.reserve(kInitialCapacity); }

    // Takes one character; gives at most one completed line.
    Result feed(char c);

    // Takes a run of characters; calls onLine(QByteArrayView) for each completed line and
    // onOverlong() for each discarded one, in the order their carriage returns arrived. A partial
    // line stays buffered for the next run.
    template <typename OnLine, typename OnOverlong>
    void feed(QByteArrayView chars, OnLine &&onLine, OnOverlong &&onOverlong);

    // The characters of the line not yet ended. The buffer still holds the line handed out last
    // (its view must stay valid), but that line has ended.
    QByteArrayView pending() const { return m_completed ? QByteArrayView{} : QByteArrayView{m_buffer}; }

private:
    static constexpr qsizetype kInitialCapacity = 256;

    void startNextLine();

    QByteArray m_buffer;
    bool m_completed = false;  // m_buffer holds the line handed out by the last feed
    bool m_overlong = false;   // discarding up to the next carriage return
};

inline void LineAssembler::startNextLine()
{
    m_buffer.resize(0); // keeps the capacity: no allocation per line
    m_completed = false;
}

inline LineAssembler::Result LineAssembler::feed(char c)
{
    if (m_completed)
        startNextLine();
    if (c == '\n')
        return {};
    if (c == '\r') {
        if (m_overlong) {
            m_overlong = false;
            return {Outcome::Overlong, {}};
        }
        if (m_buffer.isEmpty())
            return {};
        m_completed = true;
        return {Outcome::Line, m_buffer};
    }
    if (m_overlong)
        return {};
    if (m_buffer.size() == kMaxLineLength) {
        m_overlong = true;
        m_buffer.resize(0);
        m_buffer.squeeze();
        m_buffer.reserve(kInitialCapacity);
        return {};
    }
    m_buffer.append(c);
    return {};
}

template <typename OnLine, typename OnOverlong>
void LineAssembler::feed(QByteArrayView chars, OnLine &&onLine, OnOverlong &&onOverlong)
{
    for (const char c : chars) {
        const Result result = feed(c);
        if (result.outcome == Outcome::Line)
            onLine(result.line);
        else if (result.outcome == Outcome::Overlong)
            onOverlong();
    }
}
