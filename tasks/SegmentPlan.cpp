/*
 * Builds and updates the byte plan of a segmented download. split(), startedWith() and resumed()
 * create a plan; takeWork(), setActive() and addWritten() change it while connections run;
 * toText() and fromText() carry it through the task store. fromText() rejects any text that does
 * not tile [0, total). New segments are only ever appended, so the index a connection holds keeps
 * pointing at its segment for the whole run.
 */
#include "tasks/SegmentPlan.h"

#include <QStringList>

#include <algorithm>

namespace {

// Version of the stored text; a text of another version is not read (the download then starts over).
const QString textVersion = QStringLiteral("1");

bool parseNumber(const QString &text, qint64 *value)
{
    // Only plain decimal digits are accepted, with no sign or spaces. At most 18 digits keeps the
    // value below 2^63, so it always fits a qint64.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *value = text.toLongLong();
    return true;
}

} // namespace

SegmentPlan SegmentPlan::split(qint64 total, int parts, qint64 minSegment)
{
    SegmentPlan plan;
    plan.m_total = qMax<qint64>(0, total);
    if (plan.m_total == 0)
        return plan;
    // There are never more parts than bytes, and with minSegment no part is smaller than it. For
    // example, a 10 MB total with 8 parts and a 4 MB minSegment gives 10/4 = 2 segments.
    qint64 count = qBound<qint64>(1, parts, plan.m_total);
    if (minSegment > 0)
        count = qBound<qint64>(1, qMin(count, plan.m_total / minSegment), count);
    for (qint64 i = 0; i < count; ++i) {
        Segment segment;
        // Integer division spreads the remainder: a total of 10 in 3 parts gives [0,3), [3,6) and
        // [6,10).
        segment.start = plan.m_total * i / count;
        segment.end = plan.m_total * (i + 1) / count;
        plan.m_segments.append(segment);
    }
    return plan;
}

SegmentPlan SegmentPlan::startedWith(qint64 total, qint64 firstPiece)
{
    SegmentPlan plan = resumed(total, 0);
    if (plan.isEmpty())
        return plan;
    plan.m_segments[0].active = true;
    // A firstPiece of zero, or one not smaller than the total, leaves the first connection with
    // the whole package.
    if (firstPiece > 0 && firstPiece < plan.m_total) {
        Segment rest;
        rest.start = firstPiece;
        rest.end = plan.m_total;
        plan.m_segments[0].end = firstPiece;
        plan.m_segments.append(rest);
    }
    return plan;
}

SegmentPlan SegmentPlan::resumed(qint64 total, qint64 done)
{
    SegmentPlan plan;
    plan.m_total = qMax<qint64>(0, total);
    if (plan.m_total == 0)
        return plan;
    Segment segment;
    segment.end = plan.m_total;
    // done is clamped to [0, total], so a negative or oversized count cannot leave the segment
    // overfilled.
    segment.done = qBound<qint64>(0, done, plan.m_total);
    plan.m_segments.append(segment);
    return plan;
}

QString SegmentPlan::toText() const
{
    // Segments are sorted by start because m_segments is in creation order, while fromText()
    // demands file order.
    QList<Segment> ordered = m_segments;
    std::sort(ordered.begin(), ordered.end(),
              [](const Segment &a, const Segment &b) { return a.start < b.start; });
    // Neighbouring finished segments are stored as one: a big package leaves many finished pieces, and
    // the text is written to the store every few hundred milliseconds.
    QList<Segment> merged;
    for (const Segment &s : qAsConst(ordered)) {
        // Only complete neighbours merge. For example, 0-100:100 followed by 100-250:150 becomes
        // 0-250:250.
        if (!merged.isEmpty() && merged.last().complete() && s.complete()) {
            merged.last().end = s.end;
            merged.last().done = merged.last().end - merged.last().start;
            continue;
        }
        merged.append(s);
    }
    QStringList parts;
    for (const Segment &s : qAsConst(merged))
        parts << QString::number(s.start) + QLatin1Char('-') + QString::number(s.end) + QLatin1Char(':') +
                     QString::number(s.done);
    // The text reads version;total;ranges, for example 1;1000;0-400:400,400-1000:120.
    return textVersion + QLatin1Char(';') + QString::number(m_total) + QLatin1Char(';') +
           parts.join(QLatin1Char(','));
}

bool SegmentPlan::fromText(const QString &text, SegmentPlan *plan)
{
    const QStringList fields = text.split(QLatin1Char(';'));
    if (fields.size() != 3 || fields.at(0) != textVersion)
        return false;
    SegmentPlan parsed;
    if (!parseNumber(fields.at(1), &parsed.m_total) || parsed.m_total <= 0)
        return false;
    qint64 expectedStart = 0;
    for (const QString &part : fields.at(2).split(QLatin1Char(','))) {
        const int dash = part.indexOf(QLatin1Char('-'));
        const int colon = part.indexOf(QLatin1Char(':'));
        // The dash must follow at least one character, and the colon must come after the dash.
        if (dash <= 0 || colon <= dash)
            return false;
        Segment s;
        if (!parseNumber(part.left(dash), &s.start) ||
            !parseNumber(part.mid(dash + 1, colon - dash - 1), &s.end) ||
            !parseNumber(part.mid(colon + 1), &s.done))
            return false;
        // In file order, each starting where the previous ended, none empty, none written past its end.
        if (s.start != expectedStart || s.end <= s.start || s.end > parsed.m_total ||
            s.done > s.end - s.start)
            return false;
        expectedStart = s.end;
        // The text stores no active flag, so every parsed segment starts idle.
        parsed.m_segments.append(s);
    }
    // The last segment must end at the total, so together the segments cover the whole package.
    if (expectedStart != parsed.m_total)
        return false;
    *plan = parsed;
    return true;
}

qint64 SegmentPlan::doneBytes() const
{
    qint64 sum = 0;
    for (const Segment &s : m_segments)
        sum += s.done;
    return sum;
}

bool SegmentPlan::complete() const
{
    // An empty plan is never complete.
    return !m_segments.isEmpty() && doneBytes() == m_total;
}

qint64 SegmentPlan::contiguousBytes() const
{
    QList<Segment> ordered = m_segments;
    std::sort(ordered.begin(), ordered.end(),
              [](const Segment &a, const Segment &b) { return a.start < b.start; });
    qint64 bytes = 0;
    for (const Segment &s : qAsConst(ordered)) {
        // The scan stops at the first segment that is not fully written, whose position ends the
        // run. For example, [0,100) with 100 written followed by [100,200) with 30 written gives
        // 130.
        bytes = s.position();
        if (!s.complete())
            break;
    }
    return bytes;
}

int SegmentPlan::activeCount() const
{
    return int(
        std::count_if(m_segments.cbegin(), m_segments.cend(), [](const Segment &s) { return s.active; }));
}

int SegmentPlan::takeWork(qint64 minSplit, qint64 piece)
{
    // Even when minSplit is 1 or less, a split still needs at least one byte in the upper half.
    const qint64 least = qMax<qint64>(1, minSplit);
    const int idle = firstIdleSegment();
    if (idle >= 0) {
        cutAfterPiece(idle, piece, least);
        m_segments[idle].active = true;
        return idle;
    }
    int largest = -1;
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i).active &&
            (largest < 0 || m_segments.at(i).remaining() > m_segments.at(largest).remaining()))
            largest = i;
    }
    if (largest < 0)
        return -1;
    Segment &cut = m_segments[largest];
    // Only what is left is halved. A segment [0,1000) with 400 written gives up [700,1000); an odd
    // remainder leaves the extra byte with the running connection.
    const qint64 upperHalf = cut.remaining() / 2;
    if (upperHalf < least)
        return -1;
    Segment taken;
    taken.start = cut.end - upperHalf;
    taken.end = cut.end;
    taken.active = true;
    cut.end = taken.start;
    m_segments.append(taken);
    return m_segments.size() - 1;
}

int SegmentPlan::firstIdleSegment() const
{
    int first = -1;
    for (int i = 0; i < m_segments.size(); ++i) {
        const Segment &s = m_segments.at(i);
        if (!s.active && !s.complete() && (first < 0 || s.start < m_segments.at(first).start))
            first = i;
    }
    return first;
}

void SegmentPlan::cutAfterPiece(int index, qint64 piece, qint64 least)
{
    // For example, at position 0 with piece 300 and least 100, a remainder of 1000 is cut into
    // [0,300) plus an idle [300,1000), while a remainder of 350 is not cut.
    if (piece <= 0 || m_segments.at(index).remaining() <= piece + least)
        return;
    Segment rest;
    rest.start = m_segments.at(index).position() + piece;
    rest.end = m_segments.at(index).end;
    m_segments[index].end = rest.start;
    m_segments.append(rest);
}

void SegmentPlan::setActive(int index, bool active)
{
    m_segments[index].active = active;
}

void SegmentPlan::addWritten(int index, qint64 bytes)
{
    Segment &s = m_segments[index];
    // Bytes beyond the room are not counted, so done never exceeds the range.
    s.done += qBound<qint64>(0, bytes, s.remaining());
}

void SegmentPlan::clampToFileSize(qint64 fileSize)
{
    for (Segment &s : m_segments)
        s.done = qBound<qint64>(0, fileSize - s.start, s.done);
}
