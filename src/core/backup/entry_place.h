#pragma once

#include <QString>

// Where an entry of a backup zip belongs, judged by its name alone: a name
// that is not safe below a folder (core/zip/entry_names.h), or whose first
// part is other than "SavedArks/" or "Config/", is Unsafe.
enum class EntryPlace { SavedArks, Config, Unsafe };
EntryPlace entry_place(const QString& name);
