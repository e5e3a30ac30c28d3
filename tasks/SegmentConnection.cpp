/*
 * Drives one ranged GET for a segment. start() builds the request and wires the reply;
 * examineAnswer() checks the status and Content-Range once the headers arrive; pump() moves body
 * bytes through the bandwidth limiter into the sink until the segment has no room left. Every
 * outcome goes through end(), which tears down the reply and timers and emits finished() at most
 * once, guarded by m_ended. A stall timer fails the connection after stallTimeoutMs without
 * activity, and a single-shot resume timer re-runs pump() once the limiter allows more bytes.
 */
#include "tasks/SegmentConnection.h"

#include "tasks/BandwidthLimiter.h"
#include "tasks/DownloadFailure.h"
#include "tasks/HttpAnswer.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Bytes moved from the reply to the file per read, as for a single-connection download.
constexpr qint64 readChunk = 256 * 1024;

} // namespace

SegmentConnection::SegmentConnection(int segment, qint64 position, const Sink &sink, QObject *parent)
    : QObject(parent), m_segment(segment), m_position(position), m_sink(sink)
{}

SegmentConnection::~SegmentConnection()
{
    // Disconnecting before abort() keeps the reply's finished signal, which abort() emits, from
    // reaching the slots of an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

void SegmentConnection::start(QNetworkAccessManager *manager, BandwidthLimiter *limiter, const QString &url,
                              const QString &validator, qint64 expectedTotal, int stallTimeoutMs)
{
    m_manager = manager;
    m_limiter = limiter;
    m_validator = validator;
    m_expectedTotal = expectedTotal;
    m_stallTimeoutMs = stallTimeoutMs;
    m_buffer.resize(int(readChunk));

    // The room at the start fixes the end of the range. For example, position 1000 with room 500
    // sends bytes=1000-1499. If a later split shrinks the room, pump() handles it; the request is
    // not changed.
    const qint64 room = m_sink.room();
    // Always a closed range: the answer then ends on its own and the connection is kept alive for the
    // next piece, where a connection cut short would be closed and opened again.
    m_range = QStringLiteral("bytes=") + QString::number(m_position) + QLatin1Char('-') +
              QString::number(m_position + room - 1);
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Range", m_range.toLatin1());
    if (!validator.isEmpty())
        request.setRawHeader("If-Range", validator.toLatin1());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    m_stallTimer = new QTimer(this);
    // The timer polls five times per timeout, but no more often than every 20 ms. A 60000 ms
    // timeout polls every 12000 ms, so a stall is seen at most about a fifth of the timeout late.
    m_stallTimer->setInterval(qMax(20, stallTimeoutMs / 5));
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        // The connection fails only if nothing has happened for the whole timeout. pump() restarts
        // m_lastActivity on each read and also while the limiter holds bytes back.
        if (m_lastActivity.elapsed() >= m_stallTimeoutMs)
            end(Result::Failed, tasks::failure::stalled(m_stallTimeoutMs));
    });
    m_resumeTimer = new QTimer(this);
    m_resumeTimer->setSingleShot(true);
    connect(m_resumeTimer, &QTimer::timeout, this, &SegmentConnection::pump);
    if (m_limiter)
        connect(m_limiter, &BandwidthLimiter::rateChanged, this, [this] {
            if (m_reply)
                m_reply->setReadBufferSize(m_limiter->suggestedReadBufferSize());
            pump();
        });

    m_reply = manager->get(request);
    // Qt treats 0 as an unbounded read buffer. With a limiter, the buffer is bounded so that the
    // reply does not take in more than the limit lets through.
    m_reply->setReadBufferSize(m_limiter ? m_limiter->suggestedReadBufferSize() : 0);
    // examineAnswer() does nothing until the status attribute is set, and it remembers acceptance,
    // so repeated metaDataChanged signals are harmless.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { examineAnswer(); });
    connect(m_reply, &QNetworkReply::readyRead, this, &SegmentConnection::pump);
    connect(m_reply, &QNetworkReply::finished, this, &SegmentConnection::onReplyFinished);
    m_lastActivity.start();
    m_stallTimer->start();
}

void SegmentConnection::cancel()
{
    // A second cancel, or a cancel after end(), does nothing.
    if (m_ended)
        return;
    m_ended = true;
    if (m_stallTimer)
        m_stallTimer->stop();
    if (m_resumeTimer)
        m_resumeTimer->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        // deleteLater is used because cancel() can be reached through end() from inside one of the
        // reply's own signals.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void SegmentConnection::end(Result result, const QString &failure)
{
    // The m_ended check keeps the report to a single one, even when the stall timer, pump() and
    // onReplyFinished() each try to end the connection. The emit comes last, so the receiver sees
    // a stopped connection.
    if (m_ended)
        return;
    m_failure = failure;
    cancel();
    emit finished(this, result);
}

// Accepts only the asked-for range of the package the file holds; anything else ends the connection with
// a result that tells the download what to do next.
bool SegmentConnection::examineAnswer()
{
    if (m_ended || !m_reply)
        return false;
    if (m_answerChecked)
        return true;
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        return false; // headers not here yet
    m_answer.status = statusAttribute.toInt();
    m_answer.validator = tasks::answerValidator(m_reply);
    // Only a quoted validator counts as a strong ETag. A weak W/ tag or a Last-Modified date
    // leaves strongETag empty.
    m_answer.strongETag = m_answer.validator.startsWith(QLatin1Char('"')) ? m_answer.validator : QString();
    // The content counts as different only when both sides have a validator and the two disagree.
    // A validator missing on either side is not taken as a change.
    const bool otherContent =
        !m_validator.isEmpty() && !m_answer.validator.isEmpty() && m_answer.validator != m_validator;
    // A 200 means the range was ignored. With a differing validator, If-Range failed because the
    // content changed; otherwise the server does not serve ranges.
    if (m_answer.status == 200) {
        end(otherContent ? Result::Changed : Result::RangeRefused);
        return false;
    }
    if (m_answer.status == 416) {
        // With a known size, 416 for a position inside it means the package on the server changed.
        // Without an expected size (the probe), it counts as ranges not working.
        end(m_expectedTotal >= 0 ? Result::Changed : Result::RangeRefused);
        return false;
    }
    if (m_answer.status != 206) {
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        qDebug() << "segment answer HTTP" << m_answer.status << reason;
        end(Result::Failed, tasks::failure::httpStatus(m_answer.status));
        return false;
    }
    const QByteArray contentRange = m_reply->rawHeader("Content-Range");
    m_answer.total = tasks::contentRangeTotal(contentRange);
    // For example, an expected total of 1000000 against a Content-Range total of 999000 ends with
    // Changed: the bytes already in the file cannot be combined with these.
    if (otherContent || (m_expectedTotal >= 0 && m_answer.total != m_expectedTotal)) {
        end(Result::Changed);
        return false;
    }
    // A 206 for another start would put bytes at the wrong offset of the file.
    if (tasks::contentRangeStart(contentRange) != m_position) {
        end(Result::RangeRefused);
        return false;
    }
    m_answerChecked = true;
    emit answered(this);
    // A slot of answered() may cancel this connection, so m_ended is read again after the emit.
    return !m_ended;
}

void SegmentConnection::pump()
{
    if (m_ended || !m_reply || !examineAnswer())
        return;
    char *buffer = m_buffer.data();
    while (m_reply->bytesAvailable() > 0) {
        const qint64 room = m_sink.room();
        if (room <= 0) {
            // The rest of this answer belongs to a segment another connection fetches.
            end(Result::Completed);
            return;
        }
        // Each read is bounded by the chunk size, what the reply holds and the segment's room.
        // With 300 KiB buffered and 100 KiB of room, 100 KiB is asked for.
        const qint64 wanted = qMin(qMin(readChunk, m_reply->bytesAvailable()), room);
        const qint64 granted = m_limiter ? m_limiter->take(wanted) : wanted;
        if (granted <= 0) {
            if (!m_resumeTimer->isActive())
                m_resumeTimer->start(qMax(1, m_limiter->msUntilAvailable()));
            m_lastActivity.start(); // held back by the limit, not by the network
            return;
        }
        const qint64 got = m_reply->read(buffer, granted);
        if (got <= 0)
            break;
        m_lastActivity.start();
        if (!m_sink.write(buffer, got)) {
            end(Result::WriteFailed, QStringLiteral("cannot write the package file"));
            return;
        }
        emit progressed(this, got);
        // A slot of progressed() may cancel this connection.
        if (m_ended)
            return;
    }
    // The loop also stops once the reply is drained, so a segment filled by the last read is
    // completed here.
    if (m_sink.room() <= 0) {
        end(Result::Completed);
        return;
    }
    // A finished reply with nothing left, while the segment still has room, means the server sent
    // less than the range asked for.
    if (m_reply->isFinished() && m_reply->bytesAvailable() == 0)
        end(Result::Failed, tasks::failure::network(QNetworkReply::RemoteHostClosedError));
}

void SegmentConnection::onReplyFinished()
{
    if (m_ended)
        return;
    // An error while bytes are still buffered is not reported yet. Those bytes are written first,
    // and pump() decides the outcome.
    if (m_reply->error() != QNetworkReply::NoError && m_reply->bytesAvailable() == 0) {
        qDebug() << "segment failed:" << m_reply->errorString();
        end(Result::Failed, tasks::failure::network(m_reply->error()));
        return;
    }
    // The body may still wait in the reply while the limit holds it back; pump() ends the connection.
    pump();
    // A reply that finished without ever giving acceptable headers would otherwise leave the
    // connection open with no report.
    if (!m_ended && !m_answerChecked)
        end(Result::Failed, tasks::failure::network(QNetworkReply::RemoteHostClosedError));
}
