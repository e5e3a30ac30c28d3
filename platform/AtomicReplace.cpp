#include "platform/AtomicReplace.h"

#include <QFile>

#include <cstdio>

namespace platform {

bool replaceFileAtomically(const QString &from, const QString &to)
{
    // rename() replaces an existing target atomically; QFile::rename would refuse it.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace platform
