/*
 * Downloads one package over several ranged connections into one shared QFile, or hands over to a
 * single connection when that cannot work. start() resumes a stored plan or empties the file and
 * probes; the probe's accepted answer creates the plan in onAnswered(). fillConnections() hands
 * out segments from SegmentPlan::takeWork(), and each connection's sink seeks to its segment's
 * position and records the bytes in m_plan. onFinished() turns each result into more work, a
 * delayed retry, a restart, a failure or a fall-back. Every ending goes through endTransfer().
 */
#include "tasks/SegmentedTransfer.h"

#include "tasks/BandwidthLimiter.h"
#include "tasks/DownloadFailure.h"
#include "tasks/FileHelpers.h"
#include "tasks/TaskTips.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTimer>

namespace {

// Qt opens at most this many connections per host and network manager; more requests wait in its queue.
constexpr int connectionsPerNetwork = 6;

bool isStrongETag(const QString &validator)
{
    // A strong ETag is quoted, and the length check turns away a lone quote.
    return validator.startsWith(QLatin1Char('"')) && validator.size() >= 2;
}

} // namespace

SegmentedTransfer::SegmentedTransfer(const QString &url, const QString &savePath, const Options &options,
                                     QObject *parent)
    : QObject(parent), m_url(url), m_savePath(savePath), m_options(options)
{}

SegmentedTransfer::~SegmentedTransfer()
{
    // The connections' replies belong to this object's network managers, which go with the children.
    stopAll();
}

void SegmentedTransfer::setResumeState(const QString &segments, qint64 bytesInFile, qint64 storedTotal,
                                       const QString &validator)
{
    m_storedSegments = segments;
    // m_lastSaved starts as the stored text, so saveNow() does not report an unchanged plan again.
    m_lastSaved = segments;
    m_bytesInFile = qMax<qint64>(0, bytesInFile);
    m_storedTotal = qMax<qint64>(0, storedTotal);
    m_validator = validator;
}

void SegmentedTransfer::start(BandwidthLimiter *limiter)
{
    // start() works only once. An ended transfer is not started again.
    if (m_state != State::Idle)
        return;
    m_limiter = limiter;
    m_saveTimer = new QTimer(this);
    m_saveTimer->setInterval(m_options.saveIntervalMs);
    connect(m_saveTimer, &QTimer::timeout, this, &SegmentedTransfer::saveNow);

    if (!openFile()) {
        m_state = State::Ended;
        emit failed(tasks::failure::text(tasks::tips::CannotOpenPackage), false);
        return;
    }
    SegmentPlan stored;
    const bool parsed = !m_storedSegments.isEmpty() && SegmentPlan::fromText(m_storedSegments, &stored);
    if (parsed)
        stored.clampToFileSize(m_file->size());
    // A stored plan that cannot be read may describe a file with holes: nothing of it can be trusted.
    const qint64 contiguous = parsed                       ? stored.contiguousBytes()
                              : m_storedSegments.isEmpty() ? m_bytesInFile
                                                           : 0;
    const bool strong = isStrongETag(m_validator);

    // A stored plan is resumed only with a strong validator to send as If-Range, a total matching
    // the stored one when one is stored, and something left to fetch.
    if (parsed && strong && stored.total() == (m_storedTotal > 0 ? m_storedTotal : stored.total()) &&
        !stored.complete()) {
        m_plan = stored;
    } else if (!parsed && contiguous > 0 && strong && m_storedTotal > contiguous) {
        // A partial file of one connection: one segment, which free connections then split.
        m_plan = SegmentPlan::resumed(m_storedTotal, contiguous);
    } else if (contiguous == 0) {
        // Nothing usable is on disk, so the file is emptied and the probe learns the size and the
        // validator.
        tasks::emptyOpenFile(*m_file);
        startProbe();
        return;
    } else {
        // Bytes exist but none of the cases above applies, so one connection continues from the
        // bytes contiguous from the start.
        fallBackNow(contiguous);
        return;
    }
    m_state = State::Running;
    m_saveTimer->start();
    qDebug() << "segmented download resumes" << m_plan.toText() << "for" << m_savePath;
    fillConnections();
}

bool SegmentedTransfer::openFile()
{
    m_file = new QFile(m_savePath, this);
    // Unbuffered: each chunk reaches the file (and survives a kill of the process) in one call.
    return !m_savePath.isEmpty() && m_file->open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void SegmentedTransfer::startProbe()
{
    m_state = State::Probing;
    m_plan = SegmentPlan();
    startConnection(0);
}

SegmentConnection::Sink SegmentedTransfer::sinkFor(int segment)
{
    SegmentConnection::Sink sink;
    sink.room = [this, segment] {
        // The probe asks for the first piece and writes nothing before its answer has made the plan.
        return m_plan.isEmpty() ? m_options.minSplit : m_plan.room(segment);
    };
    sink.write = [this, segment](const char *data, qint64 len) {
        // A write is refused if the segment's room has shrunk below it through a split, or if the
        // plan does not exist yet.
        if (m_plan.isEmpty() || len > m_plan.room(segment))
            return false;
        // Each write seeks first, because all connections share the one file handle and its
        // position.
        if (!m_file->seek(m_plan.segment(segment).position()) || m_file->write(data, len) != len)
            return false;
        m_plan.addWritten(segment, len);
        return true;
    };
    return sink;
}

void SegmentedTransfer::startConnection(int segment)
{
    // No plan exists during the probe, so it starts at byte 0.
    const qint64 position = m_plan.isEmpty() ? 0 : m_plan.segment(segment).position();
    auto *connection = new SegmentConnection(segment, position, sinkFor(segment), this);
    connect(connection, &SegmentConnection::answered, this, &SegmentedTransfer::onAnswered);
    connect(connection, &SegmentConnection::progressed, this, &SegmentedTransfer::onProgressed);
    connect(connection, &SegmentConnection::finished, this, &SegmentedTransfer::onFinished);
    m_connections.insert(segment, connection);
    const bool probe = m_state == State::Probing;
    // The probe sends no If-Range and accepts any total, since learning those is its purpose.
    connection->start(networkWithRoom(), m_limiter, m_url, probe ? QString() : m_validator,
                      probe ? -1 : m_plan.total(), m_options.stallTimeoutMs);
    m_sentRanges << connection->rangeHeader();
}

// Network managers of this download's own, so its connections never wait behind those of another. Past
// six connections a request would wait in Qt's queue of one manager, where its stall timer runs out and
// the segment fails again and again; a second manager takes those.
QNetworkAccessManager *SegmentedTransfer::networkWithRoom()
{
    QHash<QNetworkAccessManager *, int> open;
    // Counts the running connections on each manager to find one below the per-manager limit.
    for (const SegmentConnection *connection : qAsConst(m_connections))
        ++open[connection->manager()];
    for (QNetworkAccessManager *network : qAsConst(m_networks)) {
        if (open.value(network) < connectionsPerNetwork)
            return network;
    }
    // A new manager is a child of this object and is kept for the rest of the download.
    m_networks << new QNetworkAccessManager(this);
    return m_networks.last();
}

void SegmentedTransfer::fillConnections()
{
    // Connections waiting to retry count against the limit, so each retry still has its place when
    // its timer fires.
    while (m_state == State::Running && m_connections.size() + m_retrying.size() < m_options.connections) {
        const int segment = m_plan.takeWork(m_options.minSplit, pieceSize());
        if (segment < 0)
            break;
        startConnection(segment);
    }
}

qint64 SegmentedTransfer::pieceSize() const
{
    constexpr qint64 piecesPerPackage = 64;
    // A piece is one 64th of the package, but no smaller than minSplit and no larger than maxPiece
    // (raised to minSplit if it is smaller). With minSplit 1 MiB and maxPiece 8 MiB, a 256 MiB
    // package gets 4 MiB pieces.
    return qBound(m_options.minSplit, m_plan.total() / piecesPerPackage,
                  qMax(m_options.minSplit, m_options.maxPiece));
}

void SegmentedTransfer::onAnswered(SegmentConnection *connection)
{
    // Only the probe's answer creates the plan. Later connections check their answers against it
    // themselves.
    if (m_state != State::Probing)
        return;
    const SegmentConnection::Answer &answer = connection->answer();
    if (answer.strongETag.isEmpty() || answer.total <= 0) {
        qDebug() << "segmented download not possible (no strong ETag or no size), one connection for"
                 << m_savePath;
        fallBackNow(0);
        return;
    }
    // The probe keeps running as segment 0 and fetches [0, minSplit), the range its room allowed.
    // startedWith() marks that piece active and leaves the rest idle for fillConnections().
    m_plan = SegmentPlan::startedWith(answer.total, m_options.minSplit);
    m_validator = answer.strongETag;
    m_state = State::Running;
    // The next progress report asks for a database write, since the validator and the total are
    // new.
    m_writeDBPending = true;
    emit answerAccepted(m_validator, answer.total);
    fillConnections();
    saveNow();
    m_saveTimer->start();
}

void SegmentedTransfer::onProgressed(SegmentConnection *connection, qint64 bytes)
{
    Q_UNUSED(connection)
    Q_UNUSED(bytes)
    reportProgress(false);
}

void SegmentedTransfer::onFinished(SegmentConnection *connection, SegmentConnection::Result result)
{
    const int segment = connection->segment();
    // The entry is removed only if it still maps to this connection.
    if (m_connections.value(segment) == connection)
        m_connections.remove(segment);
    // deleteLater is used because this runs inside the connection's own finished signal.
    connection->deleteLater();
    if (m_state == State::Probing) {
        // Whatever kept the first answer from starting segments, one connection handles it as always.
        qDebug() << "segmented download: first answer not usable (" << connection->failure() << ")";
        fallBackNow(0);
        return;
    }
    if (m_state != State::Running)
        return;
    switch (result) {
    case SegmentConnection::Result::Completed:
        // A segment that is inactive and complete is never picked again by takeWork().
        m_plan.setActive(segment, false);
        m_failures.remove(segment);
        if (m_plan.complete()) {
            finishPackage();
            return;
        }
        fillConnections();
        saveNow();
        return;
    case SegmentConnection::Result::Failed:
        retryLater(segment, connection->failure());
        return;
    case SegmentConnection::Result::WriteFailed:
        failWith(m_file->errorString(), true);
        return;
    case SegmentConnection::Result::Changed:
        restartPackage();
        return;
    case SegmentConnection::Result::RangeRefused:
        qDebug() << "segmented download: the server stopped answering ranges";
        // The single connection continues from the bytes contiguous from the start. Bytes written
        // further on are not counted.
        fallBackNow(m_plan.contiguousBytes());
        return;
    }
}

void SegmentedTransfer::retryLater(int segment, const QString &why)
{
    const qint64 done = m_plan.segment(segment).done;
    // A segment that wrote anything since its last failure starts a fresh count. Three failures
    // without progress, then some bytes and one more failure, make the count 1.
    if (done > m_doneAtFailure.value(segment, -1))
        m_failures[segment] = 0; // it moved since the last failure: a new run of tries
    m_doneAtFailure[segment] = done;
    const int failures = ++m_failures[segment];
    qDebug() << "segment" << m_plan.segment(segment).start << "failed (" << why << "), try" << failures;
    if (failures > m_options.retriesPerSegment) {
        failWith(why);
        return;
    }
    // The segment stays marked active, so no free connection takes it meanwhile.
    m_retrying.insert(segment);
    // The wait grows linearly: 250, 500 and 750 ms for tries 1, 2 and 3.
    QTimer::singleShot(250 * failures, this, [this, segment] {
        // If stopAll() or an ending has happened meanwhile, the segment is gone from m_retrying or
        // the state has changed, and the timer does nothing.
        if (!m_retrying.remove(segment) || m_state != State::Running)
            return;
        startConnection(segment);
    });
}

void SegmentedTransfer::restartPackage()
{
    // Only one restart is allowed per transfer. A second change fails the download.
    if (m_restarted) {
        failWith(tasks::failure::text(tasks::tips::PackageChanged));
        return;
    }
    qDebug() << "the package changed on the server; starting over" << m_savePath;
    m_restarted = true;
    stopAll();
    tasks::emptyOpenFile(*m_file);
    m_plan = SegmentPlan();
    // Clearing the validator and saving the empty plan makes a later resume probe again rather
    // than trust the old bytes.
    m_validator.clear();
    saveNow();
    startProbe();
}

void SegmentedTransfer::reportProgress(bool force)
{
    if (m_plan.isEmpty())
        return;
    // Reports are throttled to one per progressIntervalMs unless forced or a database write is
    // pending.
    if (!force && !m_writeDBPending && m_lastProgress.isValid() &&
        m_lastProgress.elapsed() < m_options.progressIntervalMs)
        return;
    m_lastProgress.start();
    const bool writeDB = m_writeDBPending;
    m_writeDBPending = false;
    emit progress(m_plan.doneBytes(), m_plan.total(), writeDB);
}

void SegmentedTransfer::saveNow()
{
    const QString text = m_plan.isEmpty() ? QString() : m_plan.toText();
    // Text that has not changed is not emitted again, so the periodic timer causes no writes while
    // nothing moves.
    if (text == m_lastSaved)
        return;
    m_lastSaved = text;
    emit segmentsChanged(text, m_plan.doneBytes());
}

void SegmentedTransfer::stopAll()
{
    const QList<SegmentConnection *> connections = m_connections.values();
    m_connections.clear();
    m_retrying.clear();
    for (SegmentConnection *connection : connections) {
        // Disconnecting first keeps every signal of a connection being torn down away from this
        // object.
        connection->disconnect(this);
        connection->cancel();
        delete connection;
    }
}

void SegmentedTransfer::endTransfer()
{
    m_state = State::Ended;
    stopAll();
    if (m_saveTimer)
        m_saveTimer->stop();
    if (m_file)
        m_file->close();
}

void SegmentedTransfer::finishPackage()
{
    reportProgress(true);
    endTransfer();
    m_lastSaved.clear();
    // An empty segment text tells the store that the plan is no longer needed.
    emit segmentsChanged(QString(), m_plan.total());
    emit finished(m_plan.total());
}

void SegmentedTransfer::failWith(const QString &message, bool writeFailed)
{
    // The plan is saved before the end, so the bytes already written can be resumed later.
    saveNow();
    endTransfer();
    emit failed(message, writeFailed);
}

void SegmentedTransfer::abort()
{
    // endTransfer() sets Ended on every path, so aborted never follows finished, failed or
    // fallBack.
    if (m_state == State::Ended)
        return;
    saveNow();
    endTransfer();
    emit aborted(m_plan.doneBytes());
}

void SegmentedTransfer::fallBackNow(qint64 contiguousBytes)
{
    // Connections stop and the file closes before the receiver takes over with one connection.
    endTransfer();
    emit fallBack(contiguousBytes);
}
