#pragma once

#include <QString>

// The version this program was built as, from the project version: 1.1.4 gives the number 114 (what the
// storefront is told) and the name "Standard 1.1.4" (what the About window shows).
//
// Both live alone in BuildVersion.cpp, so a build of the same program under another version only
// compiles that one file again and links it before the core library.
int buildVersionCode();
QString buildVersionName();
