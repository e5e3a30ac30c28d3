#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

// Starts program as an independent process (it outlives the launcher and is not tracked) with the
// argument list passed word for word and the given working directory. Returns whether it started;
// *pid receives its process id when given.
bool startDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                   qint64 *pid = nullptr);

// Gives a program file the execute bit for its owner when it has none (a program unpacked from an archive
// made on another system often lacks it). Returns whether the owner may now execute it.
bool makeOwnerExecutable(const QString &program);

} // namespace platform
