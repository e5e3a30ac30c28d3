#pragma once

#include <QString>

namespace platform {

// Puts the file from in the place of to in one step: whoever opens to sees the old file or the new one,
// never none or a part. Both must be on the same file system. Returns whether it happened.
bool replaceFileAtomically(const QString &from, const QString &to);

} // namespace platform
