#pragma once

#include <QString>

class Entry;

// The texts a publish sends for an entry: its body, extended text and summary
// as they go out, without control characters and with the markup of its
// attachments in place of their keys. The publishing road makes it and its
// uploads fill in their markup; its job sends it and compares the server's
// copy with it; while the copies differ, the comparison window shows it
// beside the server's texts. The entry's own texts are not it.
struct PublishPayload {
    QString body;
    QString extended;
    QString summary;

    // The entry's texts without their control characters (a null text stays null).
    static PublishPayload of(const Entry& entry);
    // Each text with `search` replaced by `markup`; a null text stays null.
    void replace(const QString& search, const QString& markup);

    bool operator==(const PublishPayload&) const = default;
};
