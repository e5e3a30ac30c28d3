// What the task manager does with a Windows program that cannot run here (no Wine, no 32-bit Wine, a
// program for another processor): the start or install fails at once with a tip that says why, and no
// prefix is made. A program that is not a PE file still starts natively, whatever Wine there is.
#include "PeFixture.h"
#include "PipelineFixture.h"

#include "platform/WineRunner.h"
#include "tasks/WineGames.h"

namespace {

// A search directory with stand-ins for Wine's programs.
void writeStandIn(const QString &path, const QByteArray &content)
{
    QVERIFY(pefixture::write(path, content));
}

const QByteArray script = "#!/bin/sh\nexit 0\n";
const QByteArray elf32 = QByteArray("\x7f"
                                    "ELF\x01\x01\x01",
                                    7) +
                         QByteArray(57, '\0');

} // namespace

class TestWineRefusals : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tools;

    // "none": no Wine at all; "64": wine64 alone; "both": wine64 and a 32-bit loader.
    void useWine(const QString &kind)
    {
        const QString dir = m_tools.filePath(kind);
        QDir().mkpath(dir);
        if (kind != QLatin1String("none")) {
            writeStandIn(dir + QStringLiteral("/wine64"), script);
            writeStandIn(dir + QStringLiteral("/wineserver"), script);
        }
        if (kind == QLatin1String("both"))
            writeStandIn(dir + QStringLiteral("/wine"), elf32);
        platform::setWineSearchDirs({dir});
    }

private slots:
    void cleanup() { platform::setWineSearchDirs({}); }

    void refused_data()
    {
        QTest::addColumn<QString>("wine");
        QTest::addColumn<quint16>("machine");
        QTest::addColumn<bool>("installer");
        QTest::addColumn<QString>("reason");
        using namespace pefixture;
        const QString missing = QString::fromLatin1(tasks::tips::WineMissing);
        const QString no32 = QString::fromLatin1(tasks::tips::Wine32Missing);
        const QString other = QString::fromLatin1(tasks::tips::WineUnsupported);
        QTest::newRow("start without Wine") << "none" << amd64 << false << missing;
        QTest::newRow("start 32-bit without wine32") << "64" << i386 << false << no32;
        QTest::newRow("start ARM program") << "both" << arm64 << false << other;
        QTest::newRow("install without Wine") << "none" << amd64 << true << missing;
        QTest::newRow("install 32-bit without wine32") << "64" << i386 << true << no32;
    }

    void refused()
    {
        QFETCH(QString, wine);
        QFETCH(quint16, machine);
        QFETCH(bool, installer);
        QFETCH(QString, reason);
        PipelineFixture f;
        useWine(wine);
        const QString id = QStringLiteral("2001");
        if (installer) {
            const QString setup = f.productDir(id) + QStringLiteral("/20240101000000_setup.exe");
            QVERIFY(QDir().mkpath(f.productDir(id)));
            QVERIFY(pefixture::write(setup, pefixture::image(machine)));
            f.thread->doInstallDownloadFile(id, setup, QString(), QStringLiteral("C:/Game/game.exe"));
            QCOMPARE(f.notices.size(), 1);
            QCOMPARE(f.notices.last().status, 2);
            QCOMPARE(f.notices.last().tips, QStringLiteral("wufaanzhuang"));
            QVERIFY(!f.notices.last().showDisable); // the page may try again once Wine is there
        } else {
            QVERIFY(QDir().mkpath(f.installDir(id) + QStringLiteral("/bin")));
            QVERIFY(pefixture::write(f.installDir(id) + QStringLiteral("/bin/game.exe"),
                                     pefixture::image(machine)));
            f.thread->manageThreadStartApp(id, QStringLiteral("APP_PATH/bin/game.exe"), QStringLiteral("0"));
            QCOMPARE(f.notices.size(), 2);
            QCOMPARE(f.notices.first().tips, QStringLiteral("zhengzaiqidong__"));
            QCOMPARE(f.notices.last().status, 5);
            QCOMPARE(f.notices.last().tips, QStringLiteral("qidongshibai"));
        }
        QCOMPARE(f.notices.last().downSizeRate, reason);
        QCOMPARE(f.errors->count(), 1);
        QCOMPARE(f.errors->at(0).at(1).toString(), reason);
        QVERIFY(!QFileInfo::exists(f.appDir + QStringLiteral("/Data/wine")));
    }

    void nativeProgramStartsWithoutWine_data()
    {
        QTest::addColumn<QString>("wine");
        QTest::newRow("Wine hidden") << QStringLiteral("none");
        QTest::newRow("Wine present") << QString();
    }

    // A script named game.exe is no Windows program: it starts as today, through no Wine and no prefix.
    void nativeProgramStartsWithoutWine()
    {
        QFETCH(QString, wine);
        PipelineFixture f;
        if (!wine.isEmpty())
            useWine(wine);
        const QString id = QStringLiteral("2002");
        const QString bin = f.installDir(id) + QStringLiteral("/bin");
        const QString record = f.appDir + QStringLiteral("/record.txt");
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(pefixture::write(bin + QStringLiteral("/game.exe"),
                                 QByteArrayLiteral("#!/bin/sh\n{ pwd; echo \"$@\"; } > '") + record.toUtf8() +
                                     QByteArrayLiteral(".part' && mv '") + record.toUtf8() + ".part' '" +
                                     record.toUtf8() + "'\n"));
        f.thread->manageThreadStartApp(id, QStringLiteral("APP_PATH/bin/game.exe"), QStringLiteral("0"));
        QVERIFY(f.hasNotice(id, 5, QStringLiteral("qidongyouxi")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 30000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 bin + QStringLiteral("\nchannelCode=test-channel lang=zh oversea=0 productCode=c0ffee\n"));
        QVERIFY(!QFileInfo::exists(f.appDir + QStringLiteral("/Data/wine")));
    }
};

QTEST_GUILESS_MAIN(TestWineRefusals)
#include "test_wine_refusals.moc"
