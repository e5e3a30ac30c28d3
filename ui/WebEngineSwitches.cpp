/*
 * Adds the reduced-referrer feature to the web engine's command-line switches, merging it into a
 * feature list already given.
 */
#include "ui/WebEngineSwitches.h"

#include <QList>

namespace webengine {
namespace {
const char FeaturesSwitch[] = "--enable-features=";
const char ShortReferrers[] = "ReducedReferrerGranularity";
} // namespace

QByteArray withLauncherSwitches(const QByteArray &flags)
{
    // Removing the empty pieces keeps empty input from leaving a stray switch, so empty flags give
    // just "--enable-features=ReducedReferrerGranularity".
    QList<QByteArray> switches = flags.simplified().split(' ');
    switches.removeAll(QByteArray());
    for (QByteArray &one : switches) {
        if (!one.startsWith(FeaturesSwitch))
            continue;
        // The engine reads only one feature list: ours joins the one given.
        if (!one.mid(int(sizeof(FeaturesSwitch)) - 1).split(',').contains(ShortReferrers))
            one += QByteArray(",") + ShortReferrers;
        return switches.join(' ');
    }
    switches << QByteArray(FeaturesSwitch) + ShortReferrers;
    return switches.join(' ');
}

void applyLauncherSwitches()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withLauncherSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

} // namespace webengine
