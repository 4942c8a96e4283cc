#pragma once

#include <QIcon>

// The buttons' and menu items' images, drawn here so that the program ships no image files. Each has
// a normal and a greyed disabled state.
namespace icons {
QIcon Add();
QIcon Edit();
QIcon Delete();
QIcon Settings();
QIcon Browse();
QIcon Test();
QIcon Save();
QIcon Cancel();
// In the password box: show or hide the password; draw a new one.
QIcon Reveal();
QIcon Generate();
// A tag: a database's name, colour and guard.
QIcon Label();
} // namespace icons
