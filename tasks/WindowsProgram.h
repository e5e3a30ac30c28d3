#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

// What a file is, judged by its content: a Windows program (a PE image) and, for an installer, which
// installer builder made it. The file name never decides.
namespace tasks {

enum class PeMachine
{
    NotPe, // anything but an "MZ" header pointing at a "PE\0\0" signature
    X86,   // 32-bit (i386)
    X64,   // 64-bit (AMD64)
    Other  // a PE image for another processor (ARM, Itanium, ...)
};

// The PE machine of the image in device, read from its start.
PeMachine peMachineOf(QIODevice &device);
// The same for a file; NotPe when it cannot be read.
PeMachine peMachineOfFile(const QString &path);

inline bool isWindowsProgram(const QString &path)
{
    return peMachineOfFile(path) != PeMachine::NotPe;
}

enum class InstallerKind
{
    Unknown,
    Nsis,     // Nullsoft Scriptable Install System
    InnoSetup // Inno Setup
};

// The installer builder whose marks appear in the first megabytes of the device.
InstallerKind installerKindOf(QIODevice &device);
InstallerKind installerKindOfFile(const QString &path);

// The switches that make an installer of this kind run without asking anything; the NSIS switch for
// installers of unknown make, the most common kind.
QStringList quietInstallerArguments(InstallerKind kind);

} // namespace tasks
