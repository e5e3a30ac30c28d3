#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Which byte ranges of one package each connection of a segmented download fetches, and how much of each
// is on disk. The segments tile [0, total) without gap or overlap; a segment's written bytes are always
// the first `done` bytes of its range, so "start + done" is where its connection writes next.
//
// Pure bookkeeping: no network, no file. The text form is what the task store keeps with the task.
class SegmentPlan
{
public:
    struct Segment
    {
        qint64 start = 0;
        qint64 end = 0;  // exclusive
        qint64 done = 0; // bytes written from start
        bool active = false;

        qint64 position() const { return start + done; }
        qint64 remaining() const { return end - start - done; }
        bool complete() const { return remaining() == 0; }
    };

    SegmentPlan() = default;
    // The package in `parts` nearly equal segments (fewer when a part would be smaller than minSegment).
    static SegmentPlan split(qint64 total, int parts, qint64 minSegment);
    // A new package of which the first connection fetches [0, firstPiece), marked active; the rest is one
    // idle segment.
    static SegmentPlan startedWith(qint64 total, qint64 firstPiece);
    // One segment of which the first `done` bytes are written: a partial file of one connection.
    static SegmentPlan resumed(qint64 total, qint64 done);
    // Parses the text of toText(); false (and *plan untouched) for anything that does not tile a package.
    static bool fromText(const QString &text, SegmentPlan *plan);

    QString toText() const;

    qint64 total() const { return m_total; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    int count() const { return m_segments.size(); }
    const Segment &segment(int index) const { return m_segments.at(index); }
    qint64 doneBytes() const;
    bool complete() const;
    // Bytes from byte 0 on that are all written: what a single connection may continue from.
    qint64 contiguousBytes() const;
    int activeCount() const;

    // For a connection that is free: the index of a segment it should now fetch, marked active, or -1 when
    // nothing is left worth a connection.
    //
    // The idle unfinished segment nearest the start comes first, cut to one piece when a piece size is
    // given: connections then fetch the package front to back, so the bytes that are contiguous from the
    // start (all a running hash can read) stay about one piece per connection behind the newest ones.
    // When nothing is idle (near the end), the largest remaining active segment is cut in half and the
    // connection takes its upper half, provided that half is at least minSplit bytes, so all connections
    // end together.
    int takeWork(qint64 minSplit, qint64 piece = 0);
    void setActive(int index, bool active);
    // Bytes that may still be written at segment(index).position(): a split may have moved the end closer.
    qint64 room(int index) const { return m_segments.at(index).remaining(); }
    // Records bytes written at the segment's position; never more than room(index).
    void addWritten(int index, qint64 bytes);
    // Clamps every segment to what a file of fileSize bytes can hold: written bytes past its end are lost.
    void clampToFileSize(qint64 fileSize);

private:
    int firstIdleSegment() const;
    // Leaves segment index at most piece bytes past its position; what lies beyond becomes a new idle
    // segment. Nothing is cut when the rest would be less than least bytes.
    void cutAfterPiece(int index, qint64 piece, qint64 least);

    qint64 m_total = 0;
    QList<Segment> m_segments; // in the order they were made, so an index stays valid while a download runs
};
