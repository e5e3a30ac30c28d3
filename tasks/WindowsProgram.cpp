#include "tasks/WindowsProgram.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

namespace tasks {
namespace {

constexpr qint64 peHeaderPointerOffset = 0x3c;
// Real images keep the PE header within the first kilobytes; a pointer past this is not a program.
constexpr qint64 maxPeHeaderOffset = 16 * 1024 * 1024;
constexpr quint16 machineI386 = 0x014c;
constexpr quint16 machineAmd64 = 0x8664;

// How far into an installer its builder's marks are looked for: the installer's data follows a stub of
// some hundred kilobytes.
constexpr qint64 installerScanBytes = 8 * 1024 * 1024;
constexpr qint64 scanChunkBytes = 256 * 1024;

bool readAt(QIODevice &device, qint64 offset, char *data, qint64 size)
{
    return device.seek(offset) && device.read(data, size) == size;
}

QByteArray utf16le(const char *text)
{
    QByteArray out;
    for (const char *c = text; *c; ++c) {
        out += *c;
        out += '\0';
    }
    return out;
}

} // namespace

PeMachine peMachineOf(QIODevice &device)
{
    char dosHeader[2];
    if (!readAt(device, 0, dosHeader, 2) || dosHeader[0] != 'M' || dosHeader[1] != 'Z')
        return PeMachine::NotPe;
    uchar pointer[4];
    if (!readAt(device, peHeaderPointerOffset, reinterpret_cast<char *>(pointer), 4))
        return PeMachine::NotPe;
    const qint64 peOffset = qFromLittleEndian<quint32>(pointer);
    if (peOffset < 2 || peOffset > maxPeHeaderOffset)
        return PeMachine::NotPe;
    uchar header[6];
    if (!readAt(device, peOffset, reinterpret_cast<char *>(header), 6) ||
        QByteArray(reinterpret_cast<const char *>(header), 4) != QByteArray("PE\0\0", 4))
        return PeMachine::NotPe;
    switch (qFromLittleEndian<quint16>(header + 4)) {
    case machineI386:
        return PeMachine::X86;
    case machineAmd64:
        return PeMachine::X64;
    default:
        return PeMachine::Other;
    }
}

PeMachine peMachineOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PeMachine::NotPe;
    return peMachineOf(file);
}

InstallerKind installerKindOf(QIODevice &device)
{
    // NSIS writes its first header with this signature; Inno Setup names itself in its setup data
    // and, as UTF-16, in its version resource.
    static const QByteArray nsis = QByteArrayLiteral("NullsoftInst");
    static const QByteArray inno = QByteArrayLiteral("Inno Setup");
    static const QByteArray innoWide = utf16le("Inno Setup");
    const int overlap = innoWide.size();
    if (!device.seek(0))
        return InstallerKind::Unknown;
    QByteArray tail;
    qint64 scanned = 0;
    while (scanned < installerScanBytes) {
        const QByteArray chunk = device.read(qMin(scanChunkBytes, installerScanBytes - scanned));
        if (chunk.isEmpty())
            break;
        scanned += chunk.size();
        const QByteArray window = tail + chunk;
        if (window.contains(nsis))
            return InstallerKind::Nsis;
        if (window.contains(inno) || window.contains(innoWide))
            return InstallerKind::InnoSetup;
        tail = window.right(overlap);
    }
    return InstallerKind::Unknown;
}

InstallerKind installerKindOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return InstallerKind::Unknown;
    return installerKindOf(file);
}

QStringList quietInstallerArguments(InstallerKind kind)
{
    if (kind == InstallerKind::InnoSetup)
        return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES")};
    return {QStringLiteral("/S")};
}

} // namespace tasks
