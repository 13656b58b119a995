#include "TagPreviewPage.h"

#include "Localization.h"
#include "RVTag.h"

namespace TagPreviewPage {

QString html(const RVTag* tag, const QString& clipboard)
{
    static const QString page =
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n"
                       "<head>\n"
                       "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" />\n"
                       "<title>TagTool</title>\n"
                       "<style type=\"text/css\">body { margin: 6px; }</style>\n"
                       "</head>\n"
                       "<body>%1</body>\n"
                       "</html>\n");
    if (!tag || (tag->openTag().isEmpty() && tag->customOpen().isEmpty()))
        return page.arg(QStringLiteral("<p>&nbsp;</p>"));
    const char* table = "RVTagToolArrayController";
    const QString selection = localized(table, "Selected text goes here.");
    const QString pasted =
        clipboard.isEmpty() ? localized(table, "Text from clipboard goes here.") : clipboard;
    return page.arg(tag->markupString(selection, pasted));
}

} // namespace TagPreviewPage
