// Every key the launcher uses has words in both languages. The native keys are what the translation tools
// find in the sources (tr, translate and QT_TRANSLATE_NOOP, with the class as context); the page keys are
// what the launcher's own pages name (classes "lang_<key>", getLang and langFormat calls, "data-lang-*"
// attributes and "js_*" literals), in the context of the window that hosts the page. A key added anywhere
// without a finished translation in Translation_zh.ts and Translation_us.ts fails here.

#include "Resources/PageTexts.h"
#include "Resources/ResourceInit.h"
#include "Resources/tools/LinguistFile.h"
#include "tasks/DownloadFailure.h"
#include "tasks/TaskTips.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// context -> key -> finished translation ("" when unfinished or empty)
using Catalogue = QHash<QString, QHash<QString, QString>>;

// Flattens the parsed file into context, key and text. An unfinished entry is stored as "", so
// expectTranslated treats it like a missing one. If the read fails, error is set and an empty
// catalogue comes back.
Catalogue readCatalogue(const QString &path, QString *error)
{
    linguist::File file;
    Catalogue catalogue;
    if (!linguist::read(path, file, error))
        return catalogue;
    for (auto c = file.contexts.cbegin(); c != file.contexts.cend(); ++c)
        for (auto m = c.value().cbegin(); m != c.value().cend(); ++m)
            catalogue[c.key()].insert(m.key(), m.value().finished ? m.value().text : QString());
    return catalogue;
}

QString sourceDir()
{
    // The macro expands to a string literal, so the tests read the translation files and pages
    // straight from the source tree.
    return QStringLiteral(LAUNCHER_SOURCE_DIR);
}

QString tsPath(const QString &lang)
{
    // For "zh" this gives <source>/ui/translations/Translation_zh.ts.
    return sourceDir() + QStringLiteral("/ui/translations/Translation_") + lang + QStringLiteral(".ts");
}

// Collects %-digit markers as a set, so order and repeats do not matter. For example, "%2 of %1,
// %1" gives {%1, %2}. Only one digit is taken, so %10 counts as %1.
QSet<QString> placeholders(const QString &text)
{
    QSet<QString> found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured());
    return found;
}

bool hasHan(const QString &text)
{
    // Static, so the pattern is compiled once. It matches any Han character anywhere in the text.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return han.match(text).hasMatch();
}

// Which window's context a page or script takes its texts from; "" for files no window shows.
const QHash<QString, QString> &pageContexts()
{
    // Every html and js file directly in Resources/html and Resources/js must appear here, or
    // pageKeysAreTranslated fails. An empty context means the file may name no keys.
    static const QHash<QString, QString> contexts = {
        {QStringLiteral("html/systemConf.html"), QStringLiteral("DialogPage")},
        {QStringLiteral("html/downloadBox.html"), QStringLiteral("DialogPage")},
        {QStringLiteral("html/messageBox.html"), QStringLiteral("DialogPage")},
        {QStringLiteral("js/pcapp.js"), QStringLiteral("DialogPage")},
        {QStringLiteral("js/app.js"), QStringLiteral("DialogPage")},
        {QStringLiteral("html/loginPage.html"), QStringLiteral("LoginPage")},
        {QStringLiteral("html/openImage.html"), QString()},
        {QStringLiteral("html/openVideo.html"), QString()},
        {QStringLiteral("js/page-utils.js"), QString()},
    };
    return contexts;
}

// The keys a page or script names.
QSet<QString> pageKeys(const QString &text)
{
    // Each pattern captures the key in group 1. A class lang_title gives title; getLang('x') or
    // langFormat("x") gives x; data-lang-text="x" gives x; a quoted js_ literal is kept whole,
    // prefix included.
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral("\\blang_(\\w+)")),
        QRegularExpression(QStringLiteral("\\b(?:getLang|langFormat)\\(\\s*[\"'](\\w+)[\"']")),
        QRegularExpression(QStringLiteral("data-lang-\\w+=[\"'](\\w+)[\"']")),
        QRegularExpression(QStringLiteral("[\"'](js_\\w+)[\"']")),
    };
    // Entries every table carries without a translation of their own.
    static const QSet<QString> described = {QStringLiteral("locale"), QStringLiteral("language")};
    QSet<QString> keys;
    for (const QRegularExpression &pattern : patterns) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QString key = it.next().captured(1);
            // keys is a set, so a key found by several patterns or several times is checked once.
            if (!described.contains(key))
                keys.insert(key);
        }
    }
    return keys;
}

} // namespace

class TranslationKeysTest : public QObject
{
    Q_OBJECT

    Catalogue zh;
    Catalogue us;

    // value() returns "" for a missing context, a missing key and an unfinished entry alike, so
    // all three fail here. where names the source file or scan in the message.
    void expectTranslated(const QString &context, const QString &key, const QString &where)
    {
        // Each pair holds a language label for the message and a pointer to that catalogue.
        for (const auto &[lang, catalogue] : {std::pair{"zh", &zh}, std::pair{"us", &us}}) {
            QVERIFY2(!catalogue->value(context).value(key).isEmpty(),
                     qPrintable(QStringLiteral("%1: \"%2\" in context %3 has no %4 translation")
                                    .arg(where, key, context, QString::fromLatin1(lang))));
        }
    }

private slots:
    void initTestCase()
    {
        QString error;
        zh = readCatalogue(tsPath(QStringLiteral("zh")), &error);
        // error is checked after each read, so a failure names the file that could not be read.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        us = readCatalogue(tsPath(QStringLiteral("us")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Empty catalogues would let every later loop pass without checking anything, so they are
        // rejected here.
        QVERIFY(!zh.isEmpty() && !us.isEmpty());
    }

    // The two files hold the same keys, each finished, with the same "%n" places.
    void bothFilesHoldTheSameKeys()
    {
        // Walking both files catches a key that exists in only one of them: the other file's text
        // then reads as "" and fails.
        for (const Catalogue *catalogue : {&zh, &us}) {
            for (auto c = catalogue->cbegin(); c != catalogue->cend(); ++c) {
                for (auto m = c.value().cbegin(); m != c.value().cend(); ++m) {
                    expectTranslated(c.key(), m.key(), QStringLiteral("translation files"));
                    // The two marker sets must match, so a %2 dropped from one language fails even
                    // when both texts are finished.
                    QCOMPARE(placeholders(zh.value(c.key()).value(m.key())),
                             placeholders(us.value(c.key()).value(m.key())));
                }
            }
        }
    }

    // The English file is English throughout.
    void englishHasNoChinese()
    {
        for (auto c = us.cbegin(); c != us.cend(); ++c)
            for (auto m = c.value().cbegin(); m != c.value().cend(); ++m)
                QVERIFY2(!hasHan(m.value()), qPrintable(c.key() + QLatin1Char(' ') + m.key()));
    }

    // Every key the translation tools find in the native sources has both languages.
    void nativeKeysAreTranslated()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        // lupdate writes what it finds into this throwaway file, so the real translation files are
        // never changed.
        const QString found = temp.filePath(QStringLiteral("found.ts"));
        // Every source folder with a build of its own, except the tests and benchmarks.
        QStringList arguments{QStringLiteral("-no-obsolete"),
                              QStringLiteral("-locations"),
                              QStringLiteral("none"),
                              QStringLiteral("-extensions"),
                              QStringLiteral("cpp,h"),
                              QStringLiteral("-I"),
                              sourceDir()};
        // tests, bench and cmake are skipped. Every other top-level folder that holds a
        // CMakeLists.txt is scanned.
        const QStringList excluded{QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("cmake")};
        for (const QFileInfo &dir : QDir(sourceDir()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!excluded.contains(dir.fileName()) &&
                QFile::exists(dir.filePath() + QStringLiteral("/CMakeLists.txt")))
                arguments << dir.filePath();
        }
        arguments << QStringLiteral("-ts") << found;
        QProcess lupdate;
        // Merged channels put lupdate's errors into readAll, which becomes the failure message on
        // a non-zero exit.
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(LUPDATE_PROGRAM), arguments);
        // The scan gets up to 120 s; a timeout fails the test.
        QVERIFY(lupdate.waitForFinished(120000));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

        QString error;
        const Catalogue sources = readCatalogue(found, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The scan sees the marked tip keys and the window classes, so it is looking at the right files.
        QVERIFY(sources.value(QStringLiteral("ManageThread")).contains(QStringLiteral("kaishixiazai")));
        QVERIFY(sources.value(QStringLiteral("ManageThread")).contains(QStringLiteral("fuwuqizhaobudao__")));
        QVERIFY(sources.value(QStringLiteral("ManageThread")).contains(QStringLiteral("wineweianzhuang")));
        QVERIFY(sources.value(QStringLiteral("PlayGameClass")).contains(QString::fromUtf8("返回")));
        int count = 0;
        for (auto c = sources.cbegin(); c != sources.cend(); ++c) {
            for (auto m = c.value().cbegin(); m != c.value().cend(); ++m) {
                expectTranslated(c.key(), m.key(), QStringLiteral("native sources"));
                ++count;
            }
        }
        // A floor on the count, so a scan that runs but finds few keys still fails.
        QVERIFY2(count > 60, qPrintable(QString::number(count)));
    }

    // Every key a page names has both languages in the context of the window that shows the page.
    void pageKeysAreTranslated()
    {
        const QString resources = sourceDir() + QStringLiteral("/Resources/");
        int keys = 0;
        for (const QString &folder : {QStringLiteral("html"), QStringLiteral("js")}) {
            // Without the Subdirectories flag only files directly in each folder are read. Both
            // name filters apply in both folders.
            QDirIterator it(resources + folder, {QStringLiteral("*.html"), QStringLiteral("*.js")},
                            QDir::Files);
            while (it.hasNext()) {
                // The relative name, such as html/loginPage.html, is the form the keys of
                // pageContexts use.
                const QString file = folder + QLatin1Char('/') + QFileInfo(it.next()).fileName();
                QVERIFY2(pageContexts().contains(file),
                         qPrintable(file + QStringLiteral(": say which window's texts this page takes")));
                QFile page(resources + file);
                QVERIFY(page.open(QIODevice::ReadOnly));
                // The whole text is matched, so keys inside comments count too.
                const QSet<QString> used = pageKeys(QString::fromUtf8(page.readAll()));
                const QString context = pageContexts().value(file);
                if (context.isEmpty()) {
                    // A file no window shows has no context to look its keys up in, so it must
                    // name none.
                    QVERIFY2(used.isEmpty(), qPrintable(file + QStringLiteral(" is shown by no window")));
                    continue;
                }
                for (const QString &key : used)
                    expectTranslated(context, key, file);
                keys += used.size();
            }
        }
        // A floor on the number of page keys, so a pattern that stops matching fails instead of
        // passing with no checks.
        QVERIFY2(keys > 100, qPrintable(QString::number(keys)));
    }

    // The page tables made by the build: English for every language but Chinese, with the locale.
    void pageTablesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("zh") << "zh"
                            << "zh-CN"
                            << "zh";
        QTest::newRow("us") << "us"
                            << "en-US"
                            << "us";
        // Any language other than zh gets the English words, with locale en-US and language us.
        QTest::newRow("th reads English") << "th"
                                          << "en-US"
                                          << "us";
        QTest::newRow("jp reads English") << "jp"
                                          << "en-US"
                                          << "us";
    }

    void pageTablesFollowTheLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, locale);
        QFETCH(QString, language);
        for (const QString &context : {QStringLiteral("DialogPage"), QStringLiteral("LoginPage")}) {
            // The table maps each key of the window's context to its text in the given language.
            const QMap<QString, QString> table = pagetexts::table(context, lang);
            QCOMPARE(table.value(QStringLiteral("locale")), locale);
            QCOMPARE(table.value(QStringLiteral("language")), language);
            // Every key of the context is in the table, in that language.
            const Catalogue &words = language == QLatin1String("zh") ? zh : us;
            // The table holds every key of the context plus locale and language, hence the + 2;
            // one stray or missing key changes the size.
            QCOMPARE(table.size(), words.value(context).size() + 2);
            for (auto m = words.value(context).cbegin(); m != words.value(context).cend(); ++m)
                QCOMPARE(table.value(m.key()), m.value());
        }
    }

    // Download failures reach the page in the user's language, numbers filled in.
    void failureTextsAreTranslated_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The text column chooses which failure helper the test calls; expected is the exact
        // sentence once that language's translation is loaded.
        const auto add = [](const char *name, const char *lang, const QString &text,
                            const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(lang) << text << expected;
        };
        using namespace tasks;
        add("us 404", "us", QStringLiteral("404"),
            QStringLiteral("The package is not on the server (HTTP 404)"));
        add("zh 404", "zh", QStringLiteral("404"), QString::fromUtf8("服务器上找不到安装包（HTTP 404）"));
        add("us 503", "us", QStringLiteral("503"), QStringLiteral("The server failed (HTTP 503)"));
        add("us 403", "us", QStringLiteral("403"),
            QStringLiteral("The server refused the download (HTTP 403)"));
        // stalled receives 60000 ms, which the sentence shows as 60 s.
        add("us stalled", "us", QStringLiteral("stalled"),
            QStringLiteral("Download stalled: no data received for 60 s"));
        add("zh stalled", "zh", QStringLiteral("stalled"),
            QString::fromUtf8("下载停滞：60 秒内没有收到数据"));
        add("us closed", "us", QStringLiteral("closed"),
            QStringLiteral("The connection closed before the package was complete (10 of 4294967296 bytes)"));
        add("us write", "us", QStringLiteral("write"), QStringLiteral("Cannot write the package file"));
        add("zh open", "zh", QStringLiteral("open"), QString::fromUtf8("无法打开文件"));
        add("us refused", "us", QStringLiteral("refused"),
            QStringLiteral("The server refused the connection"));
        add("zh other network error", "zh", QStringLiteral("network"),
            QString::fromUtf8("网络错误（代码 99）"));
        add("us certificate", "us", QStringLiteral("certificate"),
            QStringLiteral("The server's certificate could not be verified; the download was refused"));
        add("zh certificate", "zh", QStringLiteral("certificate"),
            QString::fromUtf8("服务器证书无法验证，已拒绝下载"));
        add("us checksum", "us", QStringLiteral("checksum"),
            QStringLiteral("The package failed its checksum check and was deleted; download it again"));
        add("zh checksum", "zh", QStringLiteral("checksum"),
            QString::fromUtf8("安装包校验失败，已删除，请重新下载"));
        // diskFull receives 7 << 29 = 3758096384 bytes, which is 3.5 GiB and is shown as 3.50GB.
        add("us disk full", "us", QStringLiteral("disk full"),
            QStringLiteral("The disk is full: 3.50GB more free space is needed"));
        add("zh disk full", "zh", QStringLiteral("disk full"),
            QString::fromUtf8("磁盘空间已满，还需要 3.50GB 可用空间"));
    }

    void failureTextsAreTranslated()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QTranslator translator;
        // The compiled .qm is loaded from the build directory. The macro is a string literal
        // joined to the path by literal concatenation.
        QVERIFY(translator.load(QStringLiteral(LAUNCHER_BINARY_DIR "/app/Translation_") + lang +
                                QStringLiteral(".qm")));
        // Installed only around the helper calls, so each row sees just its own language.
        QCoreApplication::installTranslator(&translator);
        namespace f = tasks::failure;
        QString shown;
        if (text == QLatin1String("stalled"))
            shown = f::stalled(60000);
        else if (text == QLatin1String("closed"))
            shown = f::closedEarly(10, qint64(4) << 30);
        else if (text == QLatin1String("write"))
            shown = f::text(tasks::tips::CannotWritePackage);
        else if (text == QLatin1String("open"))
            shown = f::text(tasks::tips::CannotOpenPackage);
        else if (text == QLatin1String("refused"))
            shown = f::network(QNetworkReply::ConnectionRefusedError);
        else if (text == QLatin1String("network"))
            shown = f::network(QNetworkReply::UnknownNetworkError);
        else if (text == QLatin1String("certificate"))
            shown = f::network(QNetworkReply::SslHandshakeFailedError);
        else if (text == QLatin1String("checksum"))
            shown = f::text(tasks::tips::ChecksumMismatch);
        else if (text == QLatin1String("disk full"))
            shown = f::diskFull(qint64(7) << 29);
        else
            shown = f::httpStatus(text.toInt());
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave the destroyed translator installed.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(shown, expected);
    }
};

int main(int argc, char **argv)
{
    // A hand-written main creates the application object and runs resources::init before any test
    // function runs.
    QCoreApplication app(argc, argv);
    resources::init();
    TranslationKeysTest test;
    // qExec runs the slots in declaration order, with initTestCase first, so both catalogues are
    // loaded before any check.
    return QTest::qExec(&test, argc, argv);
}

#include "test_translation_keys.moc"
