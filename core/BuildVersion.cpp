/*
 * Returns the version number and name that the build defines as macros; compiling stops with an
 * error if either macro is missing.
 */
#include "core/BuildVersion.h"

#if !defined(LAUNCHER_VERSION_CODE) || !defined(LAUNCHER_VERSION_NAME)
#error "LAUNCHER_VERSION_CODE and LAUNCHER_VERSION_NAME come from the build"
#endif

int buildVersionCode()
{
    return LAUNCHER_VERSION_CODE;
}

QString buildVersionName()
{
    return QStringLiteral(LAUNCHER_VERSION_NAME);
}
