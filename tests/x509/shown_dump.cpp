/*
 * Joins the value of every field from all(), one per line.
 */
#include "shown_dump.h"

std::string dump(const Shown& shown) {
    std::string out;
    for (const StringField* f : shown.all())
        out += f->value + "\n";
    return out;
}
