#pragma once

#include <QString>

// What a product id is: the catalogue's identifier of a game, which also names the game's folder below
// the games folder and its rows in the task store. 1 to 64 characters, each an ASCII letter, digit, "-" or
// "_" (the catalogue's ids are decimal numbers such as "1001"). Nothing else is one: no empty text, no
// "." or "..", no separator, quote, space or control character, so a valid id can never name another
// folder, cut a path short at a NUL or change a statement it is put into.
bool isValidProductId(const QString &productId);
