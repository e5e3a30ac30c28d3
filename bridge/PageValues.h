#pragma once

#include <QString>

class ActionEnvelope;

// The check of the values a page sends with an action, made where they enter, before any of them reaches
// the task manager, the task store, the file system or a process. Each action that carries product data
// has a rule per field: a product id must be valid (core/ProductId.h), a version number is decimal, an
// Android package name is a dotted name, an address is http(s), and no text may hold a control character
// (a NUL would cut a path or a statement short, a line break would add a command). Fields an action does
// not name are not looked at, and an absent field reads as "" as everywhere else.
namespace pagevalues {

// The name of the first field of envelope's data that breaks its rule for action, or "" when the values
// are acceptable (always "" for an action without product data).
QString rejectedField(const QString &action, const ActionEnvelope &envelope);

// True when the values are acceptable; otherwise writes one log line naming the action and the field.
bool accept(const QString &action, const ActionEnvelope &envelope);

// The rules themselves, for callers that check a single value.
bool isPlainText(const QString &text);
bool isVersionNumber(const QString &text);
bool isPackageName(const QString &text);
bool isWebAddress(const QString &text);
// "(id,id,...)" with valid product ids; "()" is an empty list.
bool isProductIdList(const QString &text);

} // namespace pagevalues
