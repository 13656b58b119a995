#include "PublishPayload.h"

#include "Entry.h"
#include "StringEncoding.h"

namespace {

QString withoutControls(const QString& text)
{
    return text.isEmpty() ? text : rv::removeControlChars(text);
}

} // namespace

PublishPayload PublishPayload::of(const Entry& entry)
{
    return {withoutControls(entry.body()), withoutControls(entry.extended()),
            withoutControls(entry.summary())};
}

void PublishPayload::replace(const QString& search, const QString& markup)
{
    for (QString* text : {&body, &extended, &summary}) {
        if (!text->isNull())
            text->replace(search, markup);
    }
}
