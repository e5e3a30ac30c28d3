#pragma once

// Minimal PE images for tests: a DOS header whose e_lfanew points at a "PE\0\0" signature followed by
// the machine field, which is all the launcher reads. Real programs come from the demo service.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pefixture {

constexpr quint16 i386 = 0x014c;
constexpr quint16 amd64 = 0x8664;
constexpr quint16 arm64 = 0xaa64;

inline QByteArray littleEndian(quint32 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

// peOffset is at least 0x40, past the DOS header.
inline QByteArray image(quint16 machine, quint32 peOffset = 0x80)
{
    QByteArray bytes("MZ");
    bytes += QByteArray(0x3c - bytes.size(), '\0');
    bytes += littleEndian(peOffset, 4);
    bytes += QByteArray(int(peOffset) - bytes.size(), '\0');
    bytes += QByteArray("PE\0\0", 4) + littleEndian(machine, 2) + QByteArray(18, '\0');
    return bytes;
}

inline bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace pefixture
