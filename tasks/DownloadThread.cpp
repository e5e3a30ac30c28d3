#include "tasks/DownloadThread.h"

#include "platform/DiskSpace.h"
#include "platform/InstallerShell.h"
#include "tasks/BandwidthLimiter.h"
#include "tasks/DownloadFailure.h"
#include "tasks/FileHelpers.h"
#include "tasks/HttpAnswer.h"
#include "tasks/SegmentPlan.h"
#include "tasks/SegmentedTransfer.h"
#include "tasks/TaskFormat.h"
#include "tasks/TaskPaths.h"
#include "tasks/TaskTips.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslError>
#include <QTimer>

namespace {

// Bytes moved from the reply to the file per read: large enough that a fast local transfer costs few
// calls, small enough to keep the limit's steps fine.
constexpr qint64 readChunk = 256 * 1024;

QString fileCannotOpen()
{
    return tasks::failure::text(tasks::tips::CannotOpenPackage);
}

// The texts of these failures are the task manager's, in its translation context.
QString managerText(const char *key)
{
    return QCoreApplication::translate("ManageThread", key);
}

} // namespace

DownloadThread::DownloadThread(QObject *parent) : QObject(parent), m_hash(new PackageHash(this))
{
    connect(m_hash, &PackageHash::finished, this, &DownloadThread::packageVerified);
}

DownloadThread::~DownloadThread()
{
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        delete reply;
    }
}

bool DownloadThread::setUp(const QString &id, const QString &productId, const QString &url,
                           const QString &savePath, const QString &installcmd, const QString &startcmd)
{
    this->id = id;
    this->productId = productId;
    this->url = url;
    this->savePath = savePath;
    file = new QFile(savePath, this);
    // Unbuffered: every read chunk goes to the file in one call, without a second copy.
    m_fileOpened =
        !savePath.isEmpty() && file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);

    this->installcmd = installcmd.isEmpty() ? platform::defaultInstallerLine(savePath) : installcmd;
    this->startcmd = startcmd;
    this->installcmd.replace(tasks::appPathPlaceholder(), QDir::currentPath());
    this->startcmd.replace(tasks::appPathPlaceholder(), QDir::currentPath());
    return m_fileOpened;
}

void DownloadThread::setStartSize(qint64 size)
{
    startSize = qMax<qint64>(0, size);
}

void DownloadThread::setStoredTotalSize(qint64 totalSize)
{
    m_storedTotalSize = totalSize;
}

void DownloadThread::setStoredValidator(const QString &validator)
{
    m_storedValidator = validator;
}

void DownloadThread::setExpectedMd5(const QString &md5)
{
    m_expectedMd5 = md5.trimmed().toLower();
}

void DownloadThread::setTiming(const Timing &timing)
{
    m_timing = timing;
}

void DownloadThread::setConnections(int connections)
{
    m_connections = qMax(1, connections);
}

void DownloadThread::setStoredSegments(const QString &segments)
{
    m_storedSegments = segments;
}

bool DownloadThread::holdsWholePackage() const
{
    return m_storedSegments.isEmpty() && m_storedTotalSize > 0 && startSize == m_storedTotalSize &&
           !m_storedValidator.isEmpty() && fileSizeOnDisk() == m_storedTotalSize;
}

QString DownloadThread::rangeHeader() const
{
    if (startSize > 0 && m_storedTotalSize > startSize)
        return QStringLiteral("bytes=") + QString::number(startSize) + QLatin1Char('-') +
               QString::number(m_storedTotalSize);
    return QString();
}

QString DownloadThread::ifRangeHeader() const
{
    return rangeHeader().isEmpty() ? QString() : m_storedValidator;
}

void DownloadThread::start(QNetworkAccessManager *manager, BandwidthLimiter *limiter)
{
    if (m_ended || reply)
        return;
    m_manager = manager;
    m_limiter = limiter;
    // A slow check of the time since the last byte, instead of restarting a timer for every chunk.
    m_stallTimer = new QTimer(this);
    m_stallTimer->setInterval(qMax(20, m_timing.stallTimeoutMs / 5));
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        if (m_lastActivity.isValid() && m_lastActivity.elapsed() >= m_timing.stallTimeoutMs)
            onStalled();
    });
    m_buffer.resize(int(readChunk));
    m_resumeTimer = new QTimer(this);
    m_resumeTimer->setSingleShot(true);
    connect(m_resumeTimer, &QTimer::timeout, this, &DownloadThread::pump);
    m_hash->start(savePath, startSize);
    if (m_limiter)
        connect(m_limiter, &BandwidthLimiter::rateChanged, this, [this] {
            applyReadBufferSize();
            pump();
        });

    if (m_abortRequested) {
        finishTransfer();
        return;
    }
    if (!m_fileOpened) {
        emit downLoadFileError(id, fileCannotOpen());
        fail(fileCannotOpen());
        return;
    }
    if (!m_manager) {
        fail(tasks::failure::text(tasks::tips::InternalError), QStringLiteral("no network manager"));
        return;
    }
    if (holdsWholePackage()) {
        // Paused or ended after the last byte, while the package was being checked: only the check is left.
        // Asked for again, the bytes past the end would be refused and the package fetched once more.
        qDebug() << "package of" << productId << "already complete:" << startSize << "bytes, checking it";
        verifyThenFinish(startSize);
        return;
    }
    if (m_connections > 1) {
        startSegmented();
        return;
    }
    if (!m_storedSegments.isEmpty()) {
        // A file written in segments may have holes: one connection continues only its contiguous start.
        SegmentPlan plan;
        qint64 contiguous = 0;
        if (SegmentPlan::fromText(m_storedSegments, &plan)) {
            plan.clampToFileSize(fileSizeOnDisk());
            contiguous = plan.contiguousBytes();
            m_storedTotalSize = plan.total();
        }
        if (!continueWithOneConnection(contiguous))
            return;
    }
    issueRequest(true);
}

void DownloadThread::startSegmented()
{
    SegmentedTransfer::Options options;
    options.connections = m_connections;
    options.stallTimeoutMs = m_timing.stallTimeoutMs;
    options.progressIntervalMs = m_timing.progressIntervalMs;
    m_segmented = new SegmentedTransfer(url, savePath, options, this);
    m_segmented->setResumeState(m_storedSegments, startSize, m_storedTotalSize, m_storedValidator);
    // Segments arrive out of order: the hash can only follow the bytes that are contiguous from the start,
    // which stay a few pieces behind the newest ones. That is paid only where the page gave an MD5 to
    // check; otherwise the package's MD5 is computed later, off this thread, as for a kept package.
    m_hashSegments = !m_expectedMd5.isEmpty();
    if (m_hashSegments)
        m_hash->start(savePath, 0);
    else
        m_hash->cancel();
    connect(m_segmented, &SegmentedTransfer::answerAccepted, this,
            [this](const QString &validator, qint64 total) {
                m_storedValidator = validator;
                m_storedTotalSize = total;
                if (m_hashSegments)
                    m_hash->start(savePath, 0);
                emit answerAccepted(id, productId, validator, total, savePath);
            });
    connect(m_segmented, &SegmentedTransfer::progress, this, &DownloadThread::emitSegmentedProgress);
    connect(m_segmented, &SegmentedTransfer::segmentsChanged, this,
            [this](const QString &segments, qint64 done) {
                // A finished piece may have joined the contiguous bytes: the hash need not wait for a
                // progress report.
                if (m_hashSegments && m_segmented)
                    m_hash->grownTo(m_segmented->contiguousBytes());
                emit segmentsChanged(id, segments, done);
            });
    connect(m_segmented, &SegmentedTransfer::finished, this, [this](qint64 total) {
        endSegmented();
        if (!m_hashSegments) {
            emit workFinish(id, productId, total, savePath, installcmd, startcmd);
            return;
        }
        m_hash->grownTo(total);
        verifyThenFinish(total);
    });
    connect(m_segmented, &SegmentedTransfer::failed, this, [this](const QString &message, bool writeFailed) {
        const qint64 needed = qMax<qint64>(readChunk, m_segmented->total() - m_segmented->doneBytes());
        endSegmented();
        emit workRunErrored(id, productId, writeFailed ? writeFailureText(message, needed) : message);
    });
    connect(m_segmented, &SegmentedTransfer::aborted, this, [this](qint64 done) {
        endSegmented();
        qDebug() << "worker aborted";
        emit workAbort(id, productId, done, abortKind);
    });
    connect(m_segmented, &SegmentedTransfer::fallBack, this, [this](qint64 contiguous) {
        const qint64 total = m_segmented->total();
        m_segmented->deleteLater();
        m_segmented = nullptr;
        if (total > 0)
            m_storedTotalSize = total;
        if (continueWithOneConnection(contiguous))
            issueRequest(true);
    });
    m_segmented->start(m_limiter);
}

// The file keeps its first contiguousBytes and is continued by appending, as a plain download.
bool DownloadThread::continueWithOneConnection(qint64 contiguousBytes)
{
    if (fileSizeOnDisk() != contiguousBytes && !file->resize(contiguousBytes)) {
        fail(QStringLiteral("cannot truncate the package file: ") + file->errorString());
        return false;
    }
    startSize = contiguousBytes;
    m_hash->start(savePath, contiguousBytes);
    m_storedSegments.clear();
    emit segmentsChanged(id, QString(), contiguousBytes);
    return true;
}

void DownloadThread::emitSegmentedProgress(qint64 done, qint64 total, bool writeDB)
{
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    if (startTime == 0)
        m_segmentedStartBytes = done;
    const uint elapsed = startTime == 0 ? 0 : now - startTime;
    progressSeen = true;
    emit notifyManageDownloadProgressSlot(id, productId, done, total, savePath,
                                          tasks::formatSpeed(done - m_segmentedStartBytes, elapsed), writeDB);
    if (startTime == 0)
        startTime = now;
    if (m_hashSegments)
        m_hash->grownTo(m_segmented->contiguousBytes());
}

void DownloadThread::endSegmented()
{
    m_ended = true;
    if (file) {
        file->close();
        file->deleteLater();
        file = nullptr;
    }
}

void DownloadThread::issueRequest(bool withRange)
{
    QNetworkRequest request{QUrl(url)};
    const QString range = withRange ? rangeHeader() : QString();
    m_rangeRequested = !range.isEmpty();
    if (m_rangeRequested) {
        request.setRawHeader("Range", range.toLatin1());
        // Only the same content may be continued; for any other the server answers the whole file.
        if (!m_storedValidator.isEmpty())
            request.setRawHeader("If-Range", m_storedValidator.toLatin1());
    }
    // Follow a redirect unless it leaves https for http; the final answer is what is examined.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_answerChecked = false;
    m_expectedBody = -1;
    m_bodyWritten = 0;
    m_replyDone = false;
    m_writeDBPending = startSize == 0;

    reply = m_manager->get(request);
    applyReadBufferSize();
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadThread::downloadProgressSlot);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadThread::slotReadyRead);
    connect(reply, &QNetworkReply::finished, this, &DownloadThread::replyFinished);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { examineAnswer(); });
    // Nothing ignores these: the reply then ends with a handshake error, reported with what was wrong.
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            m_certificateProblems << error.errorString();
    });
    m_lastActivity.start();
    m_stallTimer->start();
}

void DownloadThread::detachReply()
{
    if (!reply)
        return;
    QNetworkReply *old = reply;
    reply = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void DownloadThread::applyReadBufferSize()
{
    if (reply)
        reply->setReadBufferSize(m_limiter ? m_limiter->suggestedReadBufferSize() : 0);
}

// Decides once per answer whether its body may be written, and where it goes in the file.
bool DownloadThread::examineAnswer()
{
    if (m_ended || m_outcome != Outcome::None || !reply)
        return false;
    if (m_answerChecked)
        return true;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString scheme = reply->url().scheme().toLower();
    const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!statusAttribute.isValid()) {
        if (http)
            return false; // no answer yet
        m_answerChecked = true;
        return true;
    }
    const int status = statusAttribute.toInt();
    if (status == 416) {
        // The range lies past the server's file: start over once, then give up with a clear text.
        qDebug() << "download range refused for" << productId;
        if (m_refusedRangeRetried) {
            fail(managerText(tasks::tips::RangeRefused));
            return false;
        }
        m_refusedRangeRetried = true;
        restartFromZero(true);
        return false;
    }
    if (status < 200 || status > 299) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(tasks::failure::httpStatus(status),
             QStringLiteral("HTTP ") + QString::number(status) +
                 (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
        return false;
    }
    const qint64 bodyOffset = status == 206 ? tasks::contentRangeStart(reply->rawHeader("Content-Range")) : 0;
    const bool continues = startSize > 0 && acceptsAsContinuation(status, bodyOffset);
    if (!continues && (startSize > 0 || bodyOffset != 0)) {
        // The server ignored the range, answered another one, or now has other content: start over from
        // byte 0 in the same file, so no byte of one version ever lands beside bytes of another.
        qDebug() << "download answer starts at" << bodyOffset << "and cannot continue" << startSize
                 << "bytes for" << productId;
        if (!restartFromZero(bodyOffset != 0))
            return false;
        if (bodyOffset != 0)
            return false; // a new request is on its way
    }
    if (!continues)
        answerStartsFile(status);
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    m_expectedBody = known && length >= 0 ? length : -1;
    m_answerChecked = true;
    return true;
}

bool DownloadThread::acceptsAsContinuation(int status, qint64 bodyOffset) const
{
    if (status != 206 || bodyOffset != startSize)
        return false;
    const QString validator = tasks::answerValidator(reply);
    if (!m_storedValidator.isEmpty() && !validator.isEmpty() && validator != m_storedValidator)
        return false;
    const qint64 total = tasks::contentRangeTotal(reply->rawHeader("Content-Range"));
    return m_storedTotalSize <= 0 || total < 0 || total == m_storedTotalSize;
}

void DownloadThread::answerStartsFile(int status)
{
    qint64 total = -1;
    if (status == 206) {
        total = tasks::contentRangeTotal(reply->rawHeader("Content-Range"));
    } else {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        total = known ? length : -1;
    }
    m_storedValidator = tasks::answerValidator(reply);
    m_storedTotalSize = qMax<qint64>(0, total);
    emit answerAccepted(id, productId, m_storedValidator, total, savePath);
}

bool DownloadThread::restartFromZero(bool reissue)
{
    file->flush();
    if (!tasks::emptyOpenFile(*file)) {
        fail(tasks::failure::text(tasks::tips::CannotResetPackage),
             QStringLiteral("cannot truncate the package file: ") + file->errorString());
        return false;
    }
    startSize = 0;
    startTime = 0;
    m_hash->restart();
    m_writeDBPending = true;
    m_progressSuppressed = false;
    if (!reissue)
        return true;
    if (m_reissued) {
        fail(tasks::failure::text(tasks::tips::UnaskedRange),
             QStringLiteral("the server answered a range that was not asked for"));
        return false;
    }
    m_reissued = true;
    detachReply();
    issueRequest(false);
    return true;
}

void DownloadThread::slotReadyRead()
{
    if (!reply) {
        emit downLoadFileError(id, tasks::failure::text(tasks::tips::InternalError));
        return;
    }
    if (!file || !file->isOpen()) {
        emit downLoadFileError(id, fileCannotOpen());
        return;
    }
    pump();
}

void DownloadThread::pump()
{
    if (m_ended || m_outcome != Outcome::None || !reply)
        return;
    if (!examineAnswer())
        return;
    char *buffer = m_buffer.data();
    while (reply && reply->bytesAvailable() > 0) {
        const qint64 wanted = qMin(readChunk, reply->bytesAvailable());
        const qint64 granted = m_limiter ? m_limiter->take(wanted) : wanted;
        if (granted <= 0) {
            scheduleResume(m_limiter ? m_limiter->msUntilAvailable() : 1);
            m_lastActivity.start(); // held back by the limit, not by the network
            return;
        }
        const qint64 got = reply->read(buffer, granted);
        if (got <= 0)
            break;
        if (file->write(buffer, got) != got) {
            writeFailed();
            return;
        }
        m_hash->appended(got);
        m_bodyWritten += got;
        m_lastActivity.start();
    }
    if (m_replyDone && reply && reply->bytesAvailable() == 0)
        finishTransfer();
}

void DownloadThread::writeFailed()
{
    const qint64 onDisk = fileSizeOnDisk();
    const qint64 total = m_storedTotalSize > 0 ? m_storedTotalSize
                         : m_expectedBody >= 0 ? startSize + m_expectedBody
                                               : -1;
    fail(writeFailureText(file->errorString(), total > onDisk ? total - onDisk : readChunk));
}

QString DownloadThread::writeFailureText(const QString &reason, qint64 needed) const
{
    const qint64 free = platform::freeSpaceFor(savePath);
    if (free < 0 || free >= readChunk) {
        qDebug() << "cannot write the package file of" << productId << ":" << reason;
        return tasks::failure::text(tasks::tips::CannotWritePackage);
    }
    // The volume is full: the bytes written so far stay, and the download resumes from them once
    // there is room again.
    qDebug() << "disk full while downloading" << productId << reason << "needed" << needed;
    return tasks::failure::diskFull(needed);
}

void DownloadThread::verifyThenFinish(qint64 size)
{
    // The hash may still be reading the last bytes back; the report waits for it.
    m_verifying = true;
    m_finishedSize = size;
    emit packageWritten(id, productId, savePath);
    m_hash->finish();
}

void DownloadThread::packageVerified(const QString &md5)
{
    if (!m_verifying)
        return;
    m_verifying = false;
    if (!m_expectedMd5.isEmpty() && md5 != m_expectedMd5) {
        qDebug() << "package checksum mismatch for" << productId << "expected" << m_expectedMd5 << "got"
                 << md5;
        QFile::remove(savePath);
        emit workRunErrored(id, productId, managerText(tasks::tips::ChecksumMismatch));
        return;
    }
    if (!md5.isEmpty())
        emit packageHashed(savePath, md5);
    emit workFinish(id, productId, m_finishedSize, savePath, installcmd, startcmd);
}

void DownloadThread::scheduleResume(int ms)
{
    if (!m_resumeTimer->isActive())
        m_resumeTimer->start(qMax(1, ms));
}

void DownloadThread::downloadProgressSlot(qlonglong rec, qlonglong all)
{
    if (m_ended || m_outcome != Outcome::None || sender() != reply || !examineAnswer())
        return;
    m_lastActivity.start();
    const bool first = !progressSeen;
    progressSeen = true;
    const bool last = all > 0 && rec >= all;
    // The sizes are stored at the first event that knows the total (an event before it may carry none).
    const bool writeDB = m_writeDBPending && all > 0;
    if (first || last || writeDB || !m_lastProgress.isValid() ||
        m_lastProgress.elapsed() >= m_timing.progressIntervalMs) {
        if (writeDB)
            m_writeDBPending = false;
        emitProgress(rec, all, writeDB);
        return;
    }
    m_progressSuppressed = true;
    m_suppressedRec = rec;
    m_suppressedAll = all;
}

void DownloadThread::emitProgress(qint64 rec, qint64 all, bool writeDB)
{
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    const uint elapsed = startTime == 0 ? 0 : now - startTime;
    const QString runRate = tasks::formatSpeed(rec, elapsed);
    m_lastProgress.start();
    m_progressSuppressed = false;
    emit notifyManageDownloadProgressSlot(id, productId, startSize + rec, all >= 0 ? startSize + all : -1,
                                          savePath, runRate, writeDB);
    if (startTime == 0)
        startTime = now;
}

void DownloadThread::flushSuppressedProgress()
{
    if (m_progressSuppressed)
        emitProgress(m_suppressedRec, m_suppressedAll, false);
}

void DownloadThread::replyFinished()
{
    if (m_ended || sender() != reply)
        return;
    m_replyDone = true;
    if (m_outcome != Outcome::None) {
        finishTransfer();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        finishTransfer();
        return;
    }
    // The answer may be done before its body has been moved to disk (the limit holds it back).
    pump();
    if (!m_ended && m_outcome == Outcome::None && (!m_answerChecked || reply->bytesAvailable() == 0))
        finishTransfer();
}

void DownloadThread::abortTransfer(int callbackType)
{
    if (m_verifying) {
        // Every byte is here but not yet verified: the package stays for a later run, which hashes it.
        m_verifying = false;
        m_hash->cancel();
        qDebug() << "worker aborted";
        emit workAbort(id, productId, fileSizeOnDisk(), callbackType);
        return;
    }
    if (m_ended || m_outcome != Outcome::None)
        return;
    abortKind = callbackType;
    if (m_segmented) {
        m_segmented->abort();
        return;
    }
    m_abortRequested = true;
    m_outcome = Outcome::Aborted;
    if (reply && !m_replyDone)
        reply->abort(); // finishes the reply, which reports the abort
    else if (reply || m_stallTimer)
        finishTransfer();
}

void DownloadThread::fail(const QString &message, const QString &detail)
{
    if (m_ended || m_outcome != Outcome::None)
        return;
    if (!detail.isEmpty())
        qDebug() << "download of" << productId << "failed:" << detail;
    m_outcome = Outcome::Failed;
    m_failure = message;
    if (reply && !m_replyDone)
        reply->abort();
    else
        finishTransfer();
}

void DownloadThread::onStalled()
{
    fail(tasks::failure::stalled(m_timing.stallTimeoutMs),
         QStringLiteral("download stalled: no data received for ") +
             QString::number(m_timing.stallTimeoutMs) + QStringLiteral(" ms"));
}

QString DownloadThread::certificateProblems() const
{
    QStringList problems = m_certificateProblems;
    problems.removeDuplicates();
    if (problems.isEmpty() && reply)
        problems << reply->errorString();
    return problems.join(QStringLiteral("; "));
}

qint64 DownloadThread::fileSizeOnDisk() const
{
    return QFileInfo(savePath).size();
}

void DownloadThread::finishTransfer()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_stallTimer)
        m_stallTimer->stop();
    if (m_resumeTimer)
        m_resumeTimer->stop();
    if (file) {
        file->close();
        file->deleteLater();
        file = nullptr;
    }
    const qint64 localSize = fileSizeOnDisk();

    if (m_outcome == Outcome::Failed) {
        emit workRunErrored(id, productId, m_failure);
        return;
    }
    const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::NoError;
    if (m_outcome == Outcome::Aborted || error == QNetworkReply::OperationCanceledError) {
        qDebug() << "worker aborted";
        emit workAbort(id, productId, localSize, abortKind);
        return;
    }
    if (error != QNetworkReply::NoError) {
        // The page shows the translated reason; Qt's texts of what was wrong are English and go to the log.
        qDebug() << "download of" << productId << "failed:"
                 << (error == QNetworkReply::SslHandshakeFailedError ? certificateProblems()
                                                                     : reply->errorString());
        emit workRunErrored(id, productId, tasks::failure::network(error));
        return;
    }
    if (!m_answerChecked) {
        // The answer ended without ever being accepted (for example a redirect that was not followed).
        const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
        emit workRunErrored(id, productId, tasks::failure::httpStatus(status));
        return;
    }
    if (m_expectedBody >= 0 && m_bodyWritten < m_expectedBody) {
        emit workRunErrored(id, productId, tasks::failure::closedEarly(m_bodyWritten, m_expectedBody));
        return;
    }
    flushSuppressedProgress();
    verifyThenFinish(localSize);
}
