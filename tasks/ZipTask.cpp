#include "tasks/ZipTask.h"

#include <QDebug>
#include <QRegularExpression>

ZipTask::ZipTask(QObject *parent) : QObject(parent) {}

void ZipTask::setUp(const QString &productId, const QString &zipPath, const QString &installDir,
                    QProcess *process)
{
    m_productId = productId;
    m_zipPath = zipPath;
    m_installDir = installDir;
    m_process = process;
}

bool ZipTask::outputSaysSuccess(const QString &text)
{
    return text.contains(QLatin1String("Everything is Ok"));
}

quint64 ZipTask::outputArchiveSize(const QString &text)
{
    if (!text.contains(QLatin1String("bytes")))
        return 0;
    static const QRegularExpression pattern(QStringLiteral(", (\\d+) bytes"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

int ZipTask::outputPercent(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(?:^|[\\s\\x08])(\\d{1,3})%"));
    int percent = -1;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        percent = it.next().captured(1).toInt();
    return percent > 100 ? -1 : percent;
}

bool ZipTask::outputSaysDamaged(const QString &text)
{
    // An encrypted archive opened without its password reports data errors too: that is not damage.
    if (text.contains(QLatin1String("Wrong password"), Qt::CaseInsensitive))
        return false;
    static const char *const signs[] = {"CRC Failed",
                                        "Data Error",
                                        "Headers Error",
                                        "Unexpected end of",
                                        "Can not open the file as archive",
                                        "Is not archive",
                                        "Unsupported Method"};
    for (const char *sign : signs) {
        if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void ZipTask::zipFinish(QString productId, int code)
{
    Q_UNUSED(productId)
    Q_UNUSED(code)
}

void ZipTask::cmdOutSlots()
{
    if (!m_process)
        return;
    const QString text = QString::fromUtf8(m_process->readAllStandardOutput());
    // A line may arrive in two reads: look at it whole.
    const QString joined = m_pendingLine + text;
    const int lastBreak = joined.lastIndexOf(QLatin1Char('\n'));
    m_pendingLine = joined.mid(lastBreak + 1).right(4096);
    if (outputSaysSuccess(joined))
        m_succeeded = true;
    if (outputSaysDamaged(joined))
        m_damaged = true;
    const quint64 size = outputArchiveSize(joined);
    if (size > 0)
        m_totalBytes = size;
    const int percent = outputPercent(text);
    if (percent >= 0 && percent != m_percent) {
        m_percent = percent;
        checkUnzipRate();
    }
    if (text.contains(QLatin1Char('\n')))
        qDebug().noquote() << "unzip" << text.trimmed().remove(QLatin1Char('\b'));
}

void ZipTask::cmdErrorSlots()
{
    if (!m_process)
        return;
    const QString text = QString::fromUtf8(m_process->readAllStandardError());
    qDebug() << "cmderror ====" << text;
    const QString joined = m_pendingError + text;
    m_pendingError = joined.right(256);
    if (outputSaysDamaged(joined))
        m_damaged = true;
}

void ZipTask::checkUnzipRate()
{
    if (m_ended || m_percent < 0)
        return;
    if (m_lastProgress.isValid() && m_lastProgress.elapsed() < m_progressIntervalMs)
        return;
    m_lastProgress.start();
    // The archiver's own percentage of the archive; the end is only reported when the archiver has ended,
    // so a progress step never reaches the whole.
    const uint64_t all = m_totalBytes > 0 ? m_totalBytes : 100;
    const uint64_t now = qMin<uint64_t>(all * uint64_t(m_percent) / 100, all - 1);
    emit zipThreadSigProgress(m_productId, now, all);
}

void ZipTask::slot_zipend(int code, QProcess::ExitStatus status)
{
    Q_UNUSED(code)
    Q_UNUSED(status)
    if (m_ended)
        return;
    // Output still buffered when the process ended counts too.
    if (m_process && m_process->bytesAvailable() > 0)
        cmdOutSlots();
    if (m_process) {
        m_process->setReadChannel(QProcess::StandardError);
        if (m_process->bytesAvailable() > 0)
            cmdErrorSlots();
        m_process->setReadChannel(QProcess::StandardOutput);
    }
    m_ended = true;
    if (m_succeeded)
        m_damaged = false;
    emit unzipProcessHasEnd(m_productId, m_zipPath, m_succeeded);
}
