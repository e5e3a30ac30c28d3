/*
 * Checks the values a page sends with an action against a per-action table of field rules.
 * actionRules builds, once, a map from action name to an ordered list of field and Kind pairs.
 * rejectedField walks that list in order, reads each field from the envelope as text and asks
 * accepts, which dispatches on the Kind to the public isX checks. accept wraps rejectedField with
 * a warning line, and actions missing from the table pass unchecked.
 */
#include "bridge/PageValues.h"

#include "bridge/ActionEnvelope.h"
#include "core/ProductId.h"

#include <QDebug>
#include <QHash>
#include <QUrl>
#include <QVector>

namespace pagevalues {
namespace {

// Limits are counted in UTF-16 units. Eighteen decimal digits always fit in a signed 64-bit
// integer, since at most they make 999,999,999,999,999,999.
constexpr int MaxTextLength = 4096;
constexpr int MaxVersionDigits = 18;
constexpr int MaxPackageLength = 255;
constexpr int MaxIdsInList = 1000;

// Each kind selects one branch of accepts. An empty value passes for every kind except ProductId
// and ProductIdList.
enum class Kind
{
    ProductId,         // required
    OptionalProductId, // "" or a product id
    ProductIdList,
    VersionNumber, // "" or decimal digits
    PackageName,   // "" or an Android package name
    WebAddress,    // "" or an http(s) address
    Text
};

// field is a string literal. It serves both as the key passed to envelope.text and as the name
// reported on rejection.
struct FieldRule
{
    const char *field;
    Kind kind;
};

using Rules = QVector<FieldRule>;

// The full product record, shared by the download, install-check and add actions, in which
// productId is required.
const Rules &gameRules()
{
    static const Rules rules = {
        {"productId", Kind::ProductId}, {"productName", Kind::Text},    {"url", Kind::WebAddress},
        {"startcmd", Kind::Text},       {"installcmd", Kind::Text},     {"logo", Kind::Text},
        {"platform", Kind::Text},       {"package", Kind::PackageName}, {"versionNo", Kind::VersionNumber},
        {"versionName", Kind::Text},
    };
    return rules;
}

// Takes the rules by value, so the shared gameRules list keeps its required id. Only ProductId
// entries are relaxed; all others stay as they are.
Rules withOptionalId(Rules rules)
{
    for (FieldRule &rule : rules) {
        if (rule.kind == Kind::ProductId)
            rule.kind = Kind::OptionalProductId;
    }
    return rules;
}

const QHash<QString, Rules> &actionRules()
{
    // Built by an immediately invoked lambda on first use. C++ runs that initialisation of a
    // function-local static only once, even across threads.
    static const QHash<QString, Rules> table = [] {
        const Rules idOnly = {{"productId", Kind::ProductId}};
        QHash<QString, Rules> rules;
        for (const char *action : {"downGame", "recheckInstall", "checkLocalGame", "addGameToMy"})
            rules.insert(QLatin1String(action), gameRules());
        // Without a product (the settings page's own folder choice) the id may be missing.
        rules.insert(QStringLiteral("selectInstallPath"), withOptionalId(gameRules()));
        rules.insert(QStringLiteral("updateGame"), {{"productId", Kind::ProductId},
                                                    {"url", Kind::WebAddress},
                                                    {"versionNo", Kind::VersionNumber},
                                                    {"versionName", Kind::Text}});
        // These actions carry only a product id, so only that field is checked.
        for (const char *action : {"pauseDown", "deleteDownTask", "clearGameData", "deleteMyGame",
                                   "setProductTop", "openFilePath", "deleteDownloadFile"})
            rules.insert(QLatin1String(action), idOnly);
        rules.insert(QStringLiteral("clearHistoryData"),
                     {{"productId", Kind::ProductId}, {"keyword", Kind::Text}});
        rules.insert(QStringLiteral("startApp"),
                     {{"productId", Kind::ProductId}, {"startcmd", Kind::Text}, {"platform", Kind::Text}});
        rules.insert(
            QStringLiteral("startAndroidApp"),
            {{"productId", Kind::ProductId}, {"package", Kind::PackageName}, {"startcmd", Kind::Text}});
        // The one action whose ids arrive together as a "(id,id,...)" list.
        rules.insert(QStringLiteral("checkProductInstall"), {{"productIds", Kind::ProductIdList}});
        rules.insert(QStringLiteral("openH5Game"), {{"productId", Kind::ProductId},
                                                    {"productName", Kind::Text},
                                                    {"url", Kind::WebAddress},
                                                    {"logo", Kind::Text}});
        // The id may be empty here, but a non-empty one must still be valid.
        rules.insert(QStringLiteral("openSystemConf"),
                     {{"productId", Kind::OptionalProductId}, {"startcmd", Kind::Text}});
        return rules;
    }();
    return table;
}

// Returns true for "", which is how an empty version number passes. Only ASCII 0 to 9 count, so
// other Unicode digits fail.
bool isDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool accepts(Kind kind, const QString &value)
{
    switch (kind) {
    case Kind::ProductId:
        return isValidProductId(value);
    case Kind::OptionalProductId:
        return value.isEmpty() || isValidProductId(value);
    case Kind::ProductIdList:
        return isProductIdList(value);
    case Kind::VersionNumber:
        return isVersionNumber(value);
    case Kind::PackageName:
        return isPackageName(value);
    case Kind::WebAddress:
        return value.isEmpty() || isWebAddress(value);
    case Kind::Text:
        return isPlainText(value);
    }
    // Reached only for a value outside the enum, which is refused.
    return false;
}

} // namespace

// Refuses C0 controls (tab and line breaks included), DEL, the C1 range 0x80 to 0x9f, and the
// Unicode line and paragraph separators. A character outside the Basic Multilingual Plane counts
// as two units toward the length.
bool isPlainText(const QString &text)
{
    if (text.size() > MaxTextLength)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

bool isVersionNumber(const QString &text)
{
    return text.size() <= MaxVersionDigits && isDigits(text);
}

bool isPackageName(const QString &text)
{
    // An empty name passes the loop untouched.
    if (text.size() > MaxPackageLength)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           u == '_' || u == '.';
        if (!plain)
            return false;
    }
    return true;
}

bool isWebAddress(const QString &text)
{
    if (!isPlainText(text))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Example: " ( 1001, 1002 ) " trims to "(1001, 1002)", its inner part splits into "1001" and "
// 1002", and both are valid once trimmed, so the list passes. "(1001,)" fails on its empty second
// id, while "()" and "(  )" both pass as empty lists.
bool isProductIdList(const QString &text)
{
    if (!isPlainText(text))
        return false;
    const QString list = text.trimmed();
    if (list.size() < 2 || !list.startsWith(QLatin1Char('(')) || !list.endsWith(QLatin1Char(')')))
        return false;
    const QString inner = list.mid(1, list.size() - 2).trimmed();
    if (inner.isEmpty())
        return true;
    const QStringList ids = inner.split(QLatin1Char(','));
    if (ids.size() > MaxIdsInList)
        return false;
    for (const QString &id : ids) {
        if (!isValidProductId(id.trimmed()))
            return false;
    }
    return true;
}

// Returns the first failing field in table order; an action not in the table gives "", meaning
// accepted. A missing required productId reads as "" and is reported as "productId".
QString rejectedField(const QString &action, const ActionEnvelope &envelope)
{
    const auto rules = actionRules().constFind(action);
    if (rules == actionRules().constEnd())
        return QString();
    for (const FieldRule &rule : *rules) {
        if (!accepts(rule.kind, envelope.text(rule.field)))
            return QString::fromLatin1(rule.field);
    }
    return QString();
}

bool accept(const QString &action, const ActionEnvelope &envelope)
{
    const QString field = rejectedField(action, envelope);
    if (field.isEmpty())
        return true;
    // noquote keeps the action and field names unquoted in the log.
    qWarning().noquote() << "page action refused:" << action << "with a bad" << field;
    return false;
}

} // namespace pagevalues
