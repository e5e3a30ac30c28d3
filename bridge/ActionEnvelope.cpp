/*
 * Turns a page's JSON text into an action name and a data object, then reads data fields
 * leniently. parse marks the envelope valid as soon as the text parses as a JSON object, whatever
 * its members. text and number each accept both strings and numbers, so a page may send either
 * form, and every string is read with wholeText.
 */
#include "bridge/ActionEnvelope.h"

#include "baselibs/json/QtJson.h"

#include <cmath>
#include <limits>

namespace {

// Every character of the text, a NUL included: a page's value must reach the checks as it was sent, never
// cut short at a NUL into another valid value.
QString wholeText(const json::String &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Non-finite values give 0, and out-of-range values clamp to the int limits: 3e10 gives INT_MAX,
// while -7.9 truncates to -7.
int truncatedInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

} // namespace

ActionEnvelope ActionEnvelope::parse(const QString &text)
{
    ActionEnvelope envelope;
    json::Object root;
    if (!root.parse(json::fromQString(text)))
        return envelope;
    envelope.m_valid = true;
    if (root.has<json::String>("action"))
        envelope.m_action = wholeText(root.get<json::String>("action"));
    if (root.has<json::Object>("data")) {
        envelope.m_hasData = true;
        envelope.m_data = root.get<json::Object>("data");
    }
    return envelope;
}

bool ActionEnvelope::hasText(const char *key) const
{
    return m_data.has<json::String>(key);
}

QString ActionEnvelope::text(const char *key) const
{
    if (m_data.has<json::String>(key))
        return wholeText(m_data.get<json::String>(key));
    if (m_data.has<json::Number>(key)) {
        const double value = m_data.get<json::Number>(key);
        // A whole number below 9e15 in size prints without a fraction (42.0 gives "42"); any other
        // number keeps 17 significant digits (1.5 gives "1.5").
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
            return QString::number(static_cast<qint64>(value));
        return QString::number(value, 'g', 17);
    }
    return QString();
}

int ActionEnvelope::number(const char *key) const
{
    if (m_data.has<json::Number>(key))
        return truncatedInt(m_data.get<json::Number>(key));
    if (m_data.has<json::String>(key)) {
        bool ok = false;
        // The string is trimmed before it is converted, so " 12.9 " gives 12, while "abc" fails
        // the conversion and gives 0.
        const double value = wholeText(m_data.get<json::String>(key)).trimmed().toDouble(&ok);
        return ok ? truncatedInt(value) : 0;
    }
    return 0;
}
