#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QProcess;

namespace platform {

// Where Wine's programs are looked for: the directories of PATH, then Debian's /usr/lib/wine (Debian's
// wine64 package installs its loader only there). Tests point it at a directory of their own to hide
// Wine or a part of it; an empty list restores the default.
void setWineSearchDirs(const QStringList &dirs);
QStringList wineSearchDirs();

// Windows programs run through Wine: one installation found on this machine, and how a program is run
// in a prefix (a private Windows directory tree, one per game). Wine's console noise is switched off
// (WINEDEBUG=-all); what it still prints are errors, which go to the log.
class WineRunner
{
public:
    // Looks Wine up in wineSearchDirs().
    static WineRunner find();

    // A 64-bit loader was found.
    bool isInstalled() const { return !m_loader64.isEmpty(); }
    // A 32-bit loader was found as well (Debian's wine32), so 32-bit programs run too.
    bool runs32Bit() const { return !m_loader32.isEmpty(); }
    QString loader(bool bits32) const { return bits32 ? m_loader32 : m_loader64; }
    QString serverProgram() const { return m_server; }

    // The environment a program of the prefix runs in: the launcher's own plus WINEPREFIX and WINEDEBUG.
    QProcessEnvironment environment(const QString &prefix) const;

    // Sets process up to run program (a Unix path) with arguments in prefix; its working directory and
    // channels are left to the caller.
    void prepare(QProcess &process, const QString &prefix, bool bits32, const QString &program,
                 const QStringList &arguments) const;

    // Sets process up to create or update prefix ("wineboot --init"). It ends once the prefix is usable.
    void prepareInit(QProcess &process, const QString &prefix) const;

    // Starts program in prefix as an independent process, as a native game is started: the argument list
    // passed word for word, workingDirectory, standard input empty; Wine's error output is appended to
    // errorLog. Returns whether the loader started; *pid receives its process id when given.
    bool startDetached(const QString &prefix, bool bits32, const QString &program,
                       const QStringList &arguments, const QString &workingDirectory, const QString &errorLog,
                       qint64 *pid = nullptr) const;

    // A line for the installer interpreter: creates prefix first when initFirst, runs program there with
    // arguments, then waits until the prefix's Wine server has ended, so the line ends only once
    // everything the installer started has ended. Wine's error output is appended to errorLog.
    QString installerLine(const QString &prefix, bool bits32, const QString &program,
                          const QStringList &arguments, const QString &errorLog, bool initFirst) const;

    // Ends every process of prefix and its Wine server, and waits up to timeoutMs for that.
    bool endPrefix(const QString &prefix, int timeoutMs = 15000) const;

    // The version text Wine reports ("wine-8.0 (Debian 8.0~repack-4)"): process set up to ask it.
    void prepareVersionQuery(QProcess &process) const;

    // Whether prefix holds a Windows tree whose set-up Wine has completed.
    static bool isPrefixReady(const QString &prefix);

private:
    QString m_loader64;
    QString m_loader32;
    QString m_server;
};

} // namespace platform
