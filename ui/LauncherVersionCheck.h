#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the operator's service which launcher build is current: its catalogue (API host + "api/catalogue")
// names it under "launcher" with "versionNo", "versionName", "url" and "md5". One question at a time.
class LauncherVersionCheck : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(LauncherVersionCheck)

public:
    enum class Answer
    {
        UpToDate,   // the current build is not newer than this program
        NewerBuild, // a newer build exists: build holds it
        Failed      // no usable answer (network, status, malformed catalogue)
    };
    struct Build
    {
        int versionNo = 0;
        QString versionName;
        QString url;
        QString md5;
    };

    explicit LauncherVersionCheck(QObject *parent = nullptr);
    ~LauncherVersionCheck() override;

    // Starts the question unless one runs; answered() follows.
    void start();
    bool isRunning() const { return !m_reply.isNull(); }

    // Reads the catalogue's text; ownVersion is this program's version number.
    static Answer answerFor(const QByteArray &catalogue, int ownVersion, Build *build);

signals:
    void answered(LauncherVersionCheck::Answer answer, const LauncherVersionCheck::Build &build);

private:
    void onFinished();

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
};
