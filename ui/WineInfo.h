#pragma once

#include <QString>

#include <functional>

class QObject;

// Which Wine the launcher runs Windows games with, for the settings page. Asking Wine its version takes
// a moment, so the answer comes later, on the owner's thread: done receives the page's argument, the
// Base64 JSON text {"installed": "1"/"0", "version": Wine's own version text, "bits32": "1"/"0"}.
// Nothing is called once owner is gone.
void askWineInfo(QObject *owner, std::function<void(QString pageArgument)> done);
