#pragma once

#include <QString>

#include <functional>

class UserGrid;

// New passwords for users, from the system's secure random source.
namespace passwordgen {

// Digits and Latin letters that cannot be taken for one another or for a Cyrillic letter when read
// aloud or off a note: no 0 O o, 1 l I i, no A B C E H K M O P T X Y a c e o p x y, no Z/2 or S/5 pairs.
inline constexpr char Alphabet[] = "23456789DFGJLNQRUVWdfghjkmnqrstuvwz"; // 35 characters: 5.1 bits each
// Twelve characters (some 61 bits) where the column holds that many; else what it holds.
inline constexpr int PreferredLength = 12;

// A password of `length` characters of the alphabet, each drawn uniformly. Throws when the random
// source cannot be had.
QString Generate(int length);

// How many candidates a password is drawn from before the generator gives up (the listed users hold
// every one): with a column of one character and all 35 taken, a second.
inline constexpr int MaxAttempts = 10000;

// The length of a new password for a key column of `capacity` characters (0: not known).
int LengthFor(int capacity);

// A password for the user dialog: as long as the key column allows (PreferredLength at most) and not
// the key of any listed user. `source` draws a candidate of the given length. Throws, saying so, when
// no free password turns up in MaxAttempts draws.
QString GenerateFor(const UserGrid& grid, const std::function<QString(int)>& source = Generate);

} // namespace passwordgen
