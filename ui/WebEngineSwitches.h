#pragma once

#include <QByteArray>

// The web engine's own switches the launcher needs. The storefront's address carries the user's token, so
// a request of a page to another origin (an advert's frame, an image) must send only the page's origin
// as its referrer, never the whole address; the engine's default still sends it whole.
namespace webengine {

// flags with the launcher's switches added (a feature list already present is extended, not replaced).
QByteArray withLauncherSwitches(const QByteArray &flags);

// Adds them to QTWEBENGINE_CHROMIUM_FLAGS. Call before the first web view or page exists.
void applyLauncherSwitches();

} // namespace webengine
