/*
 * Decides whether a text is a valid product id, by its length and its characters.
 */
#include "core/ProductId.h"

namespace {
constexpr int MaxProductIdLength = 64;
}

bool isValidProductId(const QString &productId)
{
    if (productId.isEmpty() || productId.size() > MaxProductIdLength)
        return false;
    // Only ASCII characters are allowed, so a letter from any other script fails.
    for (const QChar c : productId) {
        const char16_t u = c.unicode();
        const bool plain = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           u == '-' || u == '_';
        if (!plain)
            return false;
    }
    return true;
}
