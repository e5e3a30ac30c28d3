// Telling Windows programs and installers by their content, naming a Windows path inside a game's
// prefix, finding Wine and its parts, the installer line built from all of that, and removing a prefix
// without waiting for its Wine server.
#include "PeFixture.h"

#include "platform/ApplicationDir.h"
#include "platform/WineRunner.h"
#include "tasks/FileHelpers.h"
#include "tasks/WindowsProgram.h"
#include "tasks/WineGames.h"

#include <QBuffer>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using tasks::InstallerKind;
using tasks::PeMachine;

// QTest::addColumn and QFETCH only accept types known to the meta-type system, so both enums are
// declared here before the data tables use them.
Q_DECLARE_METATYPE(tasks::PeMachine)
Q_DECLARE_METATYPE(tasks::InstallerKind)

namespace {

// The image is taken by value and returned changed, so the caller's array stays as it was. Offset
// 0x3c is where pefixture::image writes the 4-byte offset of the PE signature, so this points the
// header somewhere else without moving any bytes.
QByteArray withPointer(QByteArray image, quint32 peOffset)
{
    return image.replace(0x3c, 4, pefixture::littleEndian(peOffset, 4));
}

// A file of size bytes of filler with mark at offset.
QByteArray markedAt(qint64 offset, const QByteArray &mark, qint64 size)
{
    // The file starts as a whole 64-bit image, so every row built here would pass as a Windows
    // program and differs only in the mark. The image is 0x98 bytes (0x80 of header and padding, 4
    // of signature, 2 of machine, 18 of zeros), and 'x' filler pads it to size.
    QByteArray bytes = pefixture::image(pefixture::amd64);
    bytes.append(QByteArray(int(size - bytes.size()), 'x'));
    // The mark overwrites filler in place, so the size stays as asked. With offset 0 and "MZ" the
    // image's own first bytes are rewritten unchanged, which gives a program with no installer
    // mark.
    bytes.replace(int(offset), mark.size(), mark);
    return bytes;
}

QByteArray utf16(const char *text)
{
    // QString stores UTF-16 code units in host byte order, so the raw bytes are two per character.
    // On a little-endian host an ASCII letter becomes that byte followed by a zero byte.
    const QString string = QString::fromLatin1(text);
    return QByteArray(reinterpret_cast<const char *>(string.utf16()), string.size() * 2);
}

// A stand-in for one of Wine's programs: a script, or the first bytes of an ELF program of that class.
void writeTool(const QString &path, const QString &kind)
{
    // The default is a shell script. For the ELF kinds the 7 bytes are the ELF magic, the class (1
    // for 32-bit, 2 for 64-bit), little-endian data and version 1. The 57 zeros pad that to 64
    // bytes, the length of an ELF64 header.
    QByteArray content = "#!/bin/sh\nexit 0\n";
    if (kind == QLatin1String("elf32"))
        content = QByteArray("\x7f"
                             "ELF\x01\x01\x01",
                             7) +
                  QByteArray(57, '\0');
    else if (kind == QLatin1String("elf64"))
        content = QByteArray("\x7f"
                             "ELF\x02\x01\x01",
                             7) +
                  QByteArray(57, '\0');
    // QVERIFY inside this helper returns only from the helper, so a failed write marks the test
    // failed, but the calling test function goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Only "plain" stays without the execute bit. The lookup rows use it to show that a loader
    // that cannot be run counts as missing.
    if (kind != QLatin1String("plain"))
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// A stand-in for Wine's server that notes each call with the prefix it was given, and whose "-k" holds
// until the file release exists, as a server whose game does not end would.
QByteArray slowServer(const QString &log, const QString &release)
{
    // Each call appends "<switch> <prefix> start" and later "<switch> <prefix> end" to the log.
    // With -k the script polls every 0.05 s for the release file, so "-k … end" cannot appear
    // before the test creates that file.
    return "#!/bin/sh\n"
           "echo \"$1 $WINEPREFIX start\" >> '" +
           QFile::encodeName(log) +
           "'\n"
           "if [ \"$1\" = -k ]; then while [ ! -e '" +
           QFile::encodeName(release) +
           "' ]; do sleep 0.05; done; fi\n"
           "echo \"$1 $WINEPREFIX end\" >> '" +
           QFile::encodeName(log) + "'\n";
}

// A file that is not there yet reads as no lines. Skipping empty parts keeps the trailing newline
// of the last log line from adding an empty entry.
QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestWindowsProgram : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs cleanup() after each test function, so a search list pointing at one test's
    // temporary tool folders does not reach the next test.
    void cleanup() { platform::setWineSearchDirs({}); }

    void peMachine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<PeMachine>("expected");
        using namespace pefixture;
        // The pefixture::image default puts the signature at 0x80. These three rows change only
        // the machine field, and ARM is recognised as PE but reported as Other.
        QTest::newRow("64-bit program") << image(amd64) << PeMachine::X64;
        QTest::newRow("32-bit program") << image(i386) << PeMachine::X86;
        QTest::newRow("ARM program") << image(arm64) << PeMachine::Other;
        // image() pads with zeros up to 0x2000, so the signature sits 8 KiB into a file of 0x2018
        // bytes.
        QTest::newRow("PE header far into the file") << image(amd64, 0x2000) << PeMachine::X64;
        QTest::newRow("empty file") << QByteArray() << PeMachine::NotPe;
        QTest::newRow("script named .exe")
            << QByteArray("#!/bin/sh\nexec python3 - \"$0\"\n") << PeMachine::NotPe;
        // Two bytes leave no room for the pointer at 0x3c, so the file cannot name a PE header.
        QTest::newRow("MZ and nothing else") << QByteArray("MZ") << PeMachine::NotPe;
        QByteArray swapped = image(amd64);
        swapped[0] = 'Z';
        swapped[1] = 'M';
        QTest::newRow("ZM instead of MZ") << swapped << PeMachine::NotPe;
        // The file ends at 0x98, so an offset of 0x10000 names bytes that do not exist.
        QTest::newRow("pointer past the end") << withPointer(image(amd64), 0x10000) << PeMachine::NotPe;
        // 0xfffffff0 is 16 below the top of the unsigned 32-bit range. Adding the 4-byte signature
        // and 2-byte machine to it still fits, but anything reading 16 or more bytes from there
        // passes 0xffffffff. The expected answer is NotPe either way.
        QTest::newRow("pointer far beyond any header")
            << withPointer(image(amd64), 0xfffffff0u) << PeMachine::NotPe;
        // Offset 0 points back at "MZ", which is not a PE signature.
        QTest::newRow("pointer at the DOS header") << withPointer(image(amd64), 0) << PeMachine::NotPe;
        QByteArray wrongSignature = image(amd64);
        // The signature occupies 0x80 to 0x83, so changing byte 0x83 turns "PE\0\0" into "PE\0\1".
        wrongSignature[0x83] = '\x01';
        QTest::newRow("PE\\0\\1 signature") << wrongSignature << PeMachine::NotPe;
        // Keeping 0x84 bytes ends the file right after the signature, before the 2-byte machine
        // field.
        QTest::newRow("signature without machine") << image(amd64).left(0x84) << PeMachine::NotPe;
        // The pointer goes to 0x40, where image() left zeros, and "NE" is written there. The
        // header then has a pointer at a valid place but a two-letter signature that is not
        // "PE\0\0".
        QTest::newRow("NE program of old")
            << withPointer(image(amd64), 0x40).replace(0x40, 2, "NE") << PeMachine::NotPe;
    }

    void peMachine()
    {
        QFETCH(QByteArray, content);
        QFETCH(PeMachine, expected);
        // Each row is checked twice, once from an in-memory device and once from a real file, so
        // both entry points must agree on the same bytes.
        QBuffer buffer(&content);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(tasks::peMachineOf(buffer), expected);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("game.exe"));
        QVERIFY(pefixture::write(path, content));
        QCOMPARE(tasks::peMachineOfFile(path), expected);
        // isWindowsProgram is true for every PE row, the ARM one (Other) included, and false only
        // for NotPe.
        QCOMPARE(tasks::isWindowsProgram(path), expected != PeMachine::NotPe);
    }

    void missingFileIsNoProgram()
    {
        // A path that cannot be opened gives the same answers as content that matches nothing, not
        // an error.
        QCOMPARE(tasks::peMachineOfFile(QStringLiteral("/nonexistent/game.exe")), PeMachine::NotPe);
        QCOMPARE(tasks::installerKindOfFile(QStringLiteral("/nonexistent/setup.exe")),
                 InstallerKind::Unknown);
    }

    void installerKind_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<InstallerKind>("expected");
        QTest::addColumn<QStringList>("quietSwitches");
        const QStringList nsis{QStringLiteral("/S")};
        const QStringList inno{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES")};
        // Sizes are in bytes. Most rows are 1 MiB files, and only the "beyond" row is 10 MiB.
        const qint64 mib = 1024 * 1024;
        // The NSIS mark is given with four bytes before the name. The chunk row below shows that
        // the name alone is also enough.
        QTest::newRow("NSIS") << markedAt(90 * 1024, "\xef\xbe\xad\xdeNullsoftInst", mib)
                              << InstallerKind::Nsis << nsis;
        QTest::newRow("Inno Setup data")
            << markedAt(300 * 1024, "Inno Setup Setup Data (6.2.2)", mib) << InstallerKind::InnoSetup << inno;
        // This row has the installer's name written as UTF-16 text 4 KiB into the file, not as an
        // ASCII data mark.
        QTest::newRow("Inno Setup version resource")
            << markedAt(4096, utf16("Inno Setup"), mib) << InstallerKind::InnoSetup << inno;
        // "NullsoftInst" is 12 bytes. Starting 5 bytes before the 256 KiB offset, it has 5 bytes
        // on one side and 7 on the other, and must still be found.
        QTest::newRow("mark across two read chunks")
            << markedAt(256 * 1024 - 5, "NullsoftInst", mib) << InstallerKind::Nsis << nsis;
        // A mark 9 MiB into a 10 MiB file is not found, so the scan looks at less than the first 9
        // MiB. Unknown still gets the NSIS switch as its quiet arguments.
        QTest::newRow("mark beyond the part looked at")
            << markedAt(9 * mib, "NullsoftInst", 10 * mib) << InstallerKind::Unknown << nsis;
        QTest::newRow("program of unknown make") << markedAt(0, "MZ", mib) << InstallerKind::Unknown << nsis;
    }

    void installerKind()
    {
        QFETCH(QByteArray, content);
        QFETCH(InstallerKind, expected);
        QFETCH(QStringList, quietSwitches);
        QBuffer buffer(&content);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(tasks::installerKindOf(buffer), expected);
        // The quiet arguments depend only on the kind. Both Unknown rows expect "/S", the same
        // switch NSIS gets.
        QCOMPARE(tasks::quietInstallerArguments(expected), quietSwitches);
    }

    void windowsPathInPrefix_data()
    {
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("inPrefix"); // below the prefix; "" for none
        // Drive letters become lower-case "x:" entries under dosdevices, and backslashes become
        // slashes.
        QTest::newRow("program files")
            << QStringLiteral("C:/Program Files/Lighthouse Keeper/lighthouse.exe")
            << QStringLiteral("/dosdevices/c:/Program Files/Lighthouse Keeper/lighthouse.exe");
        QTest::newRow("backslashes, lower-case drive")
            << QStringLiteral("c:\\Games\\Kart\\kart.exe")
            << QStringLiteral("/dosdevices/c:/Games/Kart/kart.exe");
        // ".." is resolved inside the drive, so "D:\a\..\b.exe" ends at d:/b.exe.
        QTest::newRow("other drive, dot-dot inside it")
            << QStringLiteral("D:\\a\\..\\b.exe") << QStringLiteral("/dosdevices/d:/b.exe");
        // A bare drive root maps to the drive's entry without a trailing slash.
        QTest::newRow("drive root") << QStringLiteral("C:\\") << QStringLiteral("/dosdevices/c:");
        // Any ".." that would climb above the drive root gives an empty result, whether it comes
        // first or after a folder.
        QTest::newRow("climbing above the drive") << QStringLiteral("C:\\..\\..\\etc\\passwd") << QString();
        QTest::newRow("climbing above, later") << QStringLiteral("C:/a/../../x.exe") << QString();
        // Only a letter followed by a colon counts as a drive. The placeholder, a Unix path, a
        // digit and an accented letter all give an empty result.
        QTest::newRow("install directory placeholder")
            << QStringLiteral("APP_PATH/bin/game.exe") << QString();
        QTest::newRow("unix path") << QStringLiteral("/usr/games/x") << QString();
        QTest::newRow("digit for a drive") << QStringLiteral("1:/x.exe") << QString();
        QTest::newRow("non-Latin drive letter") << QStringLiteral("é:/x.exe") << QString();
    }

    void windowsPathInPrefix()
    {
        QFETCH(QString, windowsPath);
        QFETCH(QString, inPrefix);
        // This prefix is never created on disk; the test compares only the mapped strings, and an
        // empty expectation stands for an empty result.
        const QString prefix = QStringLiteral("/data/wine/1008");
        QCOMPARE(tasks::windowsPathInPrefix(prefix, windowsPath),
                 inPrefix.isEmpty() ? QString() : QString(prefix + inPrefix));
    }

    void prefixBelongsToTheGame()
    {
        QTemporaryDir app;
        platform::setApplicationDir(app.path());
        // The prefix lives at the application folder's Data/wine/<id>.
        QCOMPARE(tasks::winePrefixDir(QStringLiteral("1007")),
                 app.path() + QStringLiteral("/Data/wine/1007"));
        // An id of ".." or one holding a slash would name a folder outside Data/wine, and gets an
        // empty path instead.
        QCOMPARE(tasks::winePrefixDir(QStringLiteral("..")), QString());
        QCOMPARE(tasks::winePrefixDir(QStringLiteral("a/b")), QString());
        platform::setApplicationDir(QString());
    }

    // Which Wine the launcher finds, and what it refuses to run with it.
    void lookup_data()
    {
        QTest::addColumn<QStringList>("tools"); // name=kind in the first search directory
        QTest::addColumn<QStringList>("secondDir");
        QTest::addColumn<QString>("loader64"); // file name, "" for none
        QTest::addColumn<QString>("loader32");
        QTest::addColumn<QString>("refusal32");
        QTest::addColumn<QString>("refusal64");
        const QString missing = QString::fromLatin1(tasks::tips::WineMissing);
        const QString no32 = QString::fromLatin1(tasks::tips::Wine32Missing);
        QTest::newRow("nothing") << QStringList() << QStringList() << QString() << QString() << missing
                                 << missing;
        // A Debian-style wine64 alone runs 64-bit programs only, so 32-bit ones are refused with
        // Wine32Missing.
        QTest::newRow("Debian wine64 alone") << QStringList{"wine64=script", "wineserver=script"}
                                             << QStringList() << "wine64" << QString() << no32 << QString();
        QTest::newRow("wine64 and Debian wine32")
            << QStringList{"wine64=script", "wine=elf32"} << QStringList() << "wine64"
            << "wine" << QString() << QString();
        // In this row only the second folder holds an ELF32 "wine" (the first one's is a script),
        // and the row expects both loaders, so later search folders count.
        QTest::newRow("32-bit loader in a later directory")
            << QStringList{"wine64=script", "wine=script"} << QStringList{"wine=elf32"} << "wine64"
            << "wine" << QString() << QString();
        // With no wine64, a "wine" that is a 64-bit ELF or a script serves as the 64-bit loader
        // but gives no 32-bit support.
        QTest::newRow("a 64-bit wine without wine64")
            << QStringList{"wine=elf64"} << QStringList() << "wine" << QString() << no32 << QString();
        QTest::newRow("wrapper script only")
            << QStringList{"wine=script"} << QStringList() << "wine" << QString() << no32 << QString();
        QTest::newRow("loader without the execute bit")
            << QStringList{"wine64=plain"} << QStringList() << QString() << QString() << missing << missing;
    }

    void lookup()
    {
        QFETCH(QStringList, tools);
        QFETCH(QStringList, secondDir);
        QFETCH(QString, loader64);
        QFETCH(QString, loader32);
        QFETCH(QString, refusal32);
        QFETCH(QString, refusal64);
        QTemporaryDir first;
        QTemporaryDir second;
        // section splits each entry at its first '=' into the file name and the kind passed to
        // writeTool.
        const auto fill = [](const QTemporaryDir &dir, const QStringList &entries) {
            for (const QString &entry : entries)
                writeTool(dir.filePath(entry.section(QLatin1Char('='), 0, 0)),
                          entry.section(QLatin1Char('='), 1));
        };
        fill(first, tools);
        fill(second, secondDir);
        platform::setWineSearchDirs({first.path(), second.path()});
        const platform::WineRunner wine = platform::WineRunner::find();
        QCOMPARE(QFileInfo(wine.loader(false)).fileName(), loader64);
        QCOMPARE(QFileInfo(wine.loader(true)).fileName(), loader32);
        // isInstalled follows from finding a 64-bit loader, and runs32Bit from finding a 32-bit
        // one.
        QCOMPARE(wine.isInstalled(), !loader64.isEmpty());
        QCOMPARE(wine.runs32Bit(), !loader32.isEmpty());
        QCOMPARE(tasks::wineRefusal(wine, PeMachine::X86), refusal32);
        QCOMPARE(tasks::wineRefusal(wine, PeMachine::X64), refusal64);
        // Whenever Wine is found at all, a program of another machine, such as ARM, is refused
        // with WineUnsupported.
        if (wine.isInstalled())
            QCOMPARE(tasks::wineRefusal(wine, PeMachine::Other),
                     QString::fromLatin1(tasks::tips::WineUnsupported));
        // The server's location is only checked in the rows that provide a wineserver.
        if (tools.contains(QStringLiteral("wineserver=script")))
            QCOMPARE(wine.serverProgram(), first.filePath(QStringLiteral("wineserver")));
    }

    // The installer line runs the installer in the game's prefix with the catalogue's switches or the quiet
    // switch of its kind, creating the prefix first only when it is not set up yet.
    void installerLine_data()
    {
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<QString>("catalogueSwitches");
        QTest::addColumn<QString>("expectedSwitches");
        const QByteArray nsis = markedAt(4096, "NullsoftInst", 64 * 1024);
        const QByteArray inno = markedAt(4096, "Inno Setup Setup Data", 64 * 1024);
        // Expected switches include the spaces around them, as they sit between the installer path
        // and what follows in the line.
        QTest::newRow("NSIS") << nsis << QString() << QStringLiteral(" '/S' ");
        QTest::newRow("Inno Setup") << inno << QString()
                                    << QStringLiteral(" '/VERYSILENT' '/SUPPRESSMSGBOXES' ");
        QTest::newRow("unknown make")
            << pefixture::image(pefixture::amd64) << QString() << QStringLiteral(" '/S' ");
        // The catalogue's switches are split like a shell line, so the double-quoted part stays
        // one argument. Each argument is then single-quoted, with its backslashes kept as they
        // are.
        QTest::newRow("catalogue's switches") << nsis << QStringLiteral("/S \"/D=C:\\Games\\Light House\"")
                                              << QStringLiteral(" '/S' '/D=C:\\Games\\Light House' ");
    }

    void installerLine()
    {
        QFETCH(QByteArray, installer);
        QFETCH(QString, catalogueSwitches);
        QFETCH(QString, expectedSwitches);
        QTemporaryDir app;
        platform::setApplicationDir(app.path());
        QTemporaryDir tools;
        writeTool(tools.filePath(QStringLiteral("wine64")), QStringLiteral("script"));
        writeTool(tools.filePath(QStringLiteral("wineserver")), QStringLiteral("script"));
        platform::setWineSearchDirs({tools.path()});
        // The apostrophe in the file name checks the shell quoting: inside single quotes it must
        // become '\'' (close, escaped quote, reopen), as the expected part below spells out.
        const QString setup = app.filePath(QStringLiteral("it's setup.exe"));
        QVERIFY(pefixture::write(setup, installer));

        QString refusal;
        const QString line =
            tasks::wineInstallerLine(QStringLiteral("1008"), setup, catalogueSwitches, &refusal);
        QVERIFY(refusal.isEmpty());
        const QString prefix = app.path() + QStringLiteral("/Data/wine/1008");
        const QString loader =
            QLatin1Char('\'') + tools.filePath(QStringLiteral("wine64")) + QLatin1Char('\'');
        // wineboot --init appears because the prefix folder does not exist yet. Parts are checked
        // with contains, so their order within the line is not checked here.
        const QStringList parts{QStringLiteral("WINEPREFIX='") + prefix + QLatin1Char('\''),
                                QStringLiteral("WINEDEBUG='-all'"),
                                loader + QStringLiteral(" wineboot --init"),
                                loader + QStringLiteral(" '") + app.path() +
                                    QStringLiteral("/it'\\''s setup.exe'") + expectedSwitches};
        for (const QString &part : parts)
            QVERIFY2(line.contains(part), qPrintable(line + QStringLiteral("\nlacks: ") + part));
        // The line has to end by waiting on the found wineserver with -w, after the installer.
        const QString wait =
            QStringLiteral("; '") + tools.filePath(QStringLiteral("wineserver")) + QStringLiteral("' -w");
        QVERIFY2(line.endsWith(wait), qPrintable(line));
        // Building the line also creates the application's Data/logs folder.
        QVERIFY(QFileInfo(app.path() + QStringLiteral("/Data/logs")).isDir());

        // A prefix that is set up already is used as it is.
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c")));
        // With drive_c and .update-timestamp in place, the prefix counts as set up, and the second
        // line has no wineboot step.
        QVERIFY(pefixture::write(prefix + QStringLiteral("/.update-timestamp"), "1676758571\n"));
        QVERIFY(!tasks::wineInstallerLine(QStringLiteral("1008"), setup, catalogueSwitches, &refusal)
                     .contains(QStringLiteral("wineboot")));
        platform::setApplicationDir(QString());
    }

    // Removing a prefix costs its caller (the window's thread) nothing: the prefix leaves its place at once,
    // so a new one can be made there, while its Wine server is ended and its files deleted later.
    void removingAPrefixDoesNotWait_data()
    {
        QTest::addColumn<QString>("kind"); // what is at the prefix's place
        QTest::addColumn<bool>("wine");
        // "moved" means the server is reached through the folder's new place under discarded.
        // "linked" means through the canonical path of the folder the link names. An empty value
        // means no server call is expected.
        QTest::addColumn<QString>("serverPrefix"); // the prefix the server is ended through; "" for none
        QTest::newRow("prefix folder") << "folder" << true << "moved";
        QTest::newRow("prefix folder without Wine") << "folder" << false << "";
        QTest::newRow("link to a prefix folder") << "link" << true << "linked";
        QTest::newRow("file in its place") << "file" << true << "";
        QTest::newRow("nothing there") << "none" << true << "";
    }

    void removingAPrefixDoesNotWait()
    {
        QFETCH(QString, kind);
        QFETCH(bool, wine);
        QFETCH(QString, serverPrefix);
        QTemporaryDir app;
        QTemporaryDir tools;
        QTemporaryDir elsewhere;
        const QString log = tools.filePath(QStringLiteral("server.log"));
        const QString release = tools.filePath(QStringLiteral("release"));
        // Whatever fails below, the stand-in is let go and the deletion ends before the folders go.
        const auto letGo = qScopeGuard([&] {
            pefixture::write(release, QByteArray());
            tasks::waitForDiscards();
            platform::setApplicationDir(QString());
        });
        platform::setApplicationDir(app.path());
        // Without Wine the tools folder stays empty, but it is still the only search folder, as in
        // the lookup rows where empty folders give WineMissing.
        if (wine) {
            writeTool(tools.filePath(QStringLiteral("wine64")), QStringLiteral("script"));
            QVERIFY(pefixture::write(tools.filePath(QStringLiteral("wineserver")), slowServer(log, release)));
        }
        platform::setWineSearchDirs({tools.path()});

        const QString id = QStringLiteral("1007");
        const QString prefix = tasks::winePrefixDir(id);
        const QString linked = elsewhere.filePath(QStringLiteral("prefix"));
        // The Data/wine parent is made first, so a link or a plain file can be put at the prefix's
        // own path.
        QVERIFY(QDir().mkpath(QFileInfo(prefix).absolutePath()));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c/saves")));
            QVERIFY(pefixture::write(prefix + QStringLiteral("/drive_c/saves/slot1.sav"), "level 3"));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(linked + QStringLiteral("/drive_c")));
            QVERIFY(QFile::link(linked, prefix));
        } else if (kind == QLatin1String("file")) {
            QVERIFY(pefixture::write(prefix, "not a folder"));
        }

        // Removal reports success in every row, "nothing there" included.
        QVERIFY(tasks::removeWinePrefix(id));
        // Neither an entry nor a dangling link may stay at the prefix's path. isSymLink is checked
        // because exists() is false for a link whose target is gone.
        QVERIFY(!QFileInfo::exists(prefix) && !QFileInfo(prefix).isSymLink());
        QVERIFY(!tasks::hasWinePrefix(id));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c")));
        QVERIFY(pefixture::write(prefix + QStringLiteral("/drive_c/new.txt"), "new"));
        const QString discarded = platform::dataDir() + QStringLiteral("/discarded/");
        QString ended;
        if (serverPrefix == QLatin1String("moved")) {
            // The server is asked to end through the moved folder, and the call came back before it did.
            QTRY_COMPARE_WITH_TIMEOUT(lines(log).size(), 1, 15000);
            ended = lines(log).first().section(QLatin1Char(' '), 1, -2);
            // The folder was moved under discarded, so the server got a path there. The canonical
            // form is compared because the log holds the path exactly as it was passed.
            QVERIFY2(ended.startsWith(QFileInfo(discarded).canonicalFilePath()), qPrintable(ended));
        } else if (serverPrefix == QLatin1String("linked")) {
            QTRY_COMPARE_WITH_TIMEOUT(lines(log).size(), 1, 15000);
            ended = QFileInfo(linked).canonicalFilePath();
        }
        if (!ended.isEmpty())
            QCOMPARE(lines(log), QStringList{QStringLiteral("-k ") + ended + QStringLiteral(" start")});

        QVERIFY(pefixture::write(release, QByteArray()));
        tasks::waitForDiscards();
        // After release, "-w" is logged only after "-k" ends, so the four lines come in this
        // order. Rows with no server leave the log unwritten, and lines() gives an empty list.
        const QStringList expected =
            ended.isEmpty() ? QStringList()
                            : QStringList{QStringLiteral("-k ") + ended + QStringLiteral(" start"),
                                          QStringLiteral("-k ") + ended + QStringLiteral(" end"),
                                          QStringLiteral("-w ") + ended + QStringLiteral(" start"),
                                          QStringLiteral("-w ") + ended + QStringLiteral(" end")};
        QCOMPARE(lines(log), expected);
        // Once waitForDiscards returns, nothing is left in discarded, hidden files included.
        QCOMPARE(QDir(discarded).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        // The new prefix made meanwhile is untouched, and so is the folder a link named.
        QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/drive_c/new.txt")));
        if (kind == QLatin1String("link"))
            QVERIFY(QFileInfo(linked + QStringLiteral("/drive_c")).isDir());
    }

    void installerLineRefusedWithoutWine()
    {
        QTemporaryDir app;
        platform::setApplicationDir(app.path());
        // The search covers only the application folder, which holds nothing but setup.exe, so no
        // Wine is found.
        platform::setWineSearchDirs({app.path()});
        const QString setup = app.filePath(QStringLiteral("setup.exe"));
        QVERIFY(pefixture::write(setup, pefixture::image(pefixture::amd64)));
        QString refusal;
        QCOMPARE(tasks::wineInstallerLine(QStringLiteral("1008"), setup, QString(), &refusal), QString());
        QCOMPARE(refusal, QString::fromLatin1(tasks::tips::WineMissing));
        // The refusal comes before anything is made on disk: not even Data/wine exists afterwards.
        QVERIFY(!QFileInfo::exists(app.path() + QStringLiteral("/Data/wine")));
        platform::setApplicationDir(QString());
    }
};

// Every test here works on files, strings and scripts only, so a GUI-less application object is
// enough.
QTEST_GUILESS_MAIN(TestWindowsProgram)
#include "test_windows_program.moc"
