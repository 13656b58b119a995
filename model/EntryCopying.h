// Copies of an entry: a draft's saved state and its restore, and the move of an entry into another
// blog.
#pragma once

#include "ModelTypes.h"

class Entry;
class EntryOwner;
class QString;

// The copies of an entry: a draft's last-saved state, its restore, and the
// move into another blog. Categories and pings are mutable records: a copy
// takes its own, so a flag set in one list is not silently set in the other;
// the other lists share their elements. Reads and writes the entry through
// its public getters and setters, the stored values where a copy must not
// make a default.
class EntryCopying {
public:
    // Every stored field of `source` onto `target` through its setters;
    // `materialise` reads the lazy defaults first (a copy), else the stored
    // values go as they are (a restore). Without `identity` the target keeps
    // its identifier, addresses and flag.
    static void copyFields(Entry& target, const Entry& source, bool materialise,
                           bool identity = true);
    // A copy for a draft's last-saved state: same identifier, parent and
    // needsSave, lazy defaults made; a bare record outside the blog.
    static EntryPtr copy(const Entry& entry);
    // Puts `saved` back into `entry`: its stored values as they are, its
    // parent and needsSave.
    static void restore(Entry& entry, const Entry& saved);
    // Moves `entry` into `target` and answers the entry that now stands
    // there. A local-only entry keeps its identifier; it is written in the
    // target first and only then removed from its old blog, so a failure
    // loses nothing: the answer is then null and *error says why. A published
    // entry stays and a copy with a new identifier and flag 1 joins the
    // target. Moving into the own blog answers the entry itself. The moved
    // entry's categories take the target blog's records of their titles (the
    // identifiers and kinds its server knows); one the target lacks keeps its
    // title and loses its identifier, which named something else there. Into
    // another account the format goes by its title to the new account's
    // format of that title, else to none.
    static EntryPtr moveToBlog(Entry& entry, EntryOwner* target, QString* error = nullptr);
    // What a draft edits of `edited` (texts, date, categories, format,
    // options, panel settings) onto `moved`, which keeps its identifier,
    // addresses, flag and blog; categories and format mapped as by
    // moveToBlog from `edited`'s blog. A draft that moved its post as last
    // saved keeps the unsaved edits this way.
    static void carryEdits(Entry& moved, const Entry& edited);
    // moveToBlog's mapping of the categories and the format of `entry`, now
    // in `target`, from `source`.
    static void mapOntoBlog(Entry& entry, const EntryOwner* source, const EntryOwner* target);
};
