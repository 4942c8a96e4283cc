#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz targets: each takes any bytes, must never crash, and aborts when a property it checks does
// not hold. libFuzzer drives them (fuzz_*.cpp); the test run replays the kept inputs through them.
namespace fuzz {

// The bytes as a settings file: read the seven keys, save them, read again: the same values, and
// keys the program does not own keep theirs.
int SettingsFile(const uint8_t* data, size_t size);

// The bytes as an integer or boolean value: parsing never crashes, a decimal number written back
// reads as itself, and plain decimal text agrees with strtoll.
int IntegerForms(const uint8_t* data, size_t size);

// The bytes as Windows-1251 text decode and encode back to themselves; the bytes as UTF-16 text that
// encodes without loss decode back to that text.
int AnsiText(const uint8_t* data, size_t size);

// The bytes as a journal file (a line that begins with ! given its tag as the program would write it,
// $S in it standing for a sealed key): read and each entry loaded, never a crash; only what the
// program wrote loads, every change loaded is whole (each row a before or an after, each image with
// its key) and written again reads as itself; a last line cut short changes nothing, and is gone once
// the next line is written.
int JournalFile(const uint8_t* data, size_t size);

// The bytes as an import file: read, never a crash; every row on a line of its own, in order, its
// names and password trimmed; the rows read, exported as the program exports and read again, are the
// same rows.
int ImportFile(const uint8_t* data, size_t size);

} // namespace fuzz
