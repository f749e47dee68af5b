// The settings file's format on any stream: the reader for versions 1 ... 7
// and the writer of version 7. settings.cpp binds it to the file "CSET"; the
// settings tool to bytes in memory.
#pragma once

#include <cstdint>

#include "connections.h"
#include "streams.h"

namespace app {

// Told what the reader is at and what in the bytes made no sense, for the
// settings tool; the program passes none.
class SettingsReadReport {
  public:
    virtual ~SettingsReadReport() = default;
    // A part begins: "header", "connection" i, "host entries" i.
    virtual void part(const char* name, int index) = 0;
    // The reader met something it had to set right or skip.
    virtual void damage(const char* what) = 0;
};

// Rows 1 ... 12 into the collection values. False when the version is not
// 1 ... 7 or the rows a version must hold cannot be read (the values may then
// be half read: the caller puts the defaults). The version read is given back.
bool settings_read_header(ConnEditors::TStream& s, uint16_t& version,
                          SettingsReadReport* report = nullptr);
// Makes the connection of a type read from the file; null for no class.
using ConnectionFactory = TConnectionTemplate* (*)(int32_t type);

// The connections and both host tables, after the header, each connection
// made by the factory. Empties the list
// and the tables first; failed reads are not looked at. Reading stops at a
// connection whose type cannot be read or has no class; a count above 12
// reads 12. Afterwards each table refers to every connection exactly once
// and every Order is a permutation of 0 ... 7.
void settings_read_body(ConnEditors::TStream& s, uint16_t version, ConnectionFactory factory,
                        SettingsReadReport* report = nullptr);
// Everything in memory, as version 7; false when a write failed.
bool settings_write(ConnEditors::TStream& s);

}  // namespace app
