#pragma once

#include <QIcon>

// The buttons' and menu items' images, drawn here so that the program ships no image files. Each has
// a normal and a greyed disabled state.
namespace icons {
// The program's own icon, for its windows: every image under :/icons/program (the SVG, or PNGs drawn
// from it at build time where Qt has no SVG support).
QIcon Program();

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
