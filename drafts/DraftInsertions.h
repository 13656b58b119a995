// Puts links and pictures into the draft's editor that has the focus.
#pragma once

#include "DraftEditor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

class Draft;
class DraftEditor;
class RVURL;

// The draft's commands that insert into whichever editor has the focus:
// the link tool on the selection, a link or a picture whose address is on
// the clipboard, and the link the tool made. The source view gets markup in
// place of its selection (through the format's link template when it has
// one); the rich editor makes the elements itself. With the focus in neither
// editor (the title field, say) nothing is inserted.
class DraftInsertions {
public:
    explicit DraftInsertions(Draft& draft);

    // The editor of this draft that holds the focus in its window (the link
    // tool's panel may have it now: the window keeps its last), or null.
    DraftEditor* editorInFocus() const;

    // The link tool for the focused editor's selection (null text when none,
    // so the user types it). A rich editor that may not be edited sends the
    // draft to the source view first.
    void openURLTool();
    // The link tool on an existing link of the rich editor.
    void editLink(const QVariantMap& attributes);
    // With a selection, the clipboard's address as a link around it (nothing
    // without one); without a selection, the link tool.
    void insertURLWithClipboard();
    // The picture at the clipboard's address, fetched beside the window, in
    // place of the selection of the editor that had the focus. It counts as
    // uploaded to that address; the draft keeps it without listing it.
    void insertImageWithClipboard();
    // The link the tool made, into the editor that had the focus.
    void insertURL(const RVURL& link, const QString& text);

    // The editor the media browser puts its files into: the one with the
    // focus, else the main editor of the kind shown.
    DraftEditor* viewForImportedMedia() const;
    // The media browser's choice (paths with their captions) into that editor.
    void importMedia(const QList<EditorImportItem>& items);

    // `linkTemplate` with "$text$", "$title$" and "$url$" replaced in one
    // pass: the text as it stands (markup the draft gave), the title and
    // address as attribute values ('"' and '<' escaped). What a value brings
    // is never read for placeholders again.
    static QString applyLinkTemplate(const QString& linkTemplate, const QString& text,
                                     const QString& title, const QString& address);
    // The address a clipboard text gives a picture: decoded from its XML form
    // once, then percent-escaped once ('#' and '%' kept).
    static QString pictureAddress(const QString& clipboardAddress);

private:
    void activateTool(const QString& text);

    Draft& m_draft;
};
