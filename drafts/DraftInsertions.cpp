// Puts links and pictures into the draft's editor that has the focus.
#include "DraftInsertions.h"

#include "AttributeEscaping.h"
#include "CommandFocus.h"
#include "Draft.h"
#include "DraftEditor.h"
#include "DraftsLog.h"
#include "Entry.h"
#include "EntryRenderer.h"
#include "ImageAttachment.h"
#include "Localization.h"
#include "RVDraftWindow.h"
#include "RVTextView.h"
#include "RVURL.h"
#include "RVURLTool.h"
#include "StringExtensions.h"

#include <QPointer>

DraftInsertions::DraftInsertions(Draft& draft) : m_draft(draft) {}

DraftEditor* DraftInsertions::editorInFocus() const
{
    if (m_draft.isClosed() || !m_draft.window())
        return nullptr;
    DraftEditor* focused = DraftEditor::containing(CommandFocus::widgetIn(m_draft.window()));
    for (const int mode : {Draft::RichMode, Draft::SourceMode}) {
        for (const bool sub : {false, true}) {
            if (focused && focused == m_draft.editor(mode, sub))
                return focused;
        }
    }
    return nullptr;
}

void DraftInsertions::activateTool(const QString& text)
{
    const QPointer<Draft> draft(&m_draft);
    RVURLTool::sharedInstance().activate({&m_draft,
                                          [draft](const RVURL& link, const QString& words) {
                                              if (draft)
                                                  draft->insertURL(link, words);
                                          }},
                                         text);
}

void DraftInsertions::openURLTool()
{
    if (m_draft.mode() == Draft::RichMode && !m_draft.canUseRichEditor()) {
        // The tool opens once the switch (which commits first) is through.
        m_draft.switchEditor(Draft::SourceMode);
        const QPointer<Draft> draft(&m_draft);
        m_draft.commitThen(QStringLiteral("link tool"), [this, draft] {
            if (draft && !draft->isClosed() && draft->mode() == Draft::SourceMode)
                openURLTool();
        });
        return;
    }
    DraftEditor* editor = editorInFocus();
    if (!editor) {
        activateTool(QString());
        return;
    }
    const QPointer<Draft> draft(&m_draft);
    editor->fetchLinkText([this, draft](const QString& text) {
        if (draft && !draft->isClosed())
            activateTool(text.isEmpty() ? QString() : text);
    });
}

void DraftInsertions::editLink(const QVariantMap& attributes)
{
    const QPointer<Draft> draft(&m_draft);
    RVURLTool::sharedInstance().makeActiveWithURL(
        {&m_draft,
         [draft](const RVURL& link, const QString& words) {
             if (draft)
                 draft->insertURL(link, words);
         }},
        attributes);
}

void DraftInsertions::insertURLWithClipboard()
{
    DraftEditor* editor = editorInFocus();
    if (!editor)
        return;
    const QPointer<Draft> draft(&m_draft);
    editor->fetchLinkText([this, draft](const QString& selection) {
        if (!draft || draft->isClosed())
            return;
        if (selection.isEmpty()) {
            activateTool(QString());
            return;
        }
        if (const RVURLPtr link = RVURLTool::sharedInstance().urlFromClipboard())
            insertURL(*link, selection);
    });
}

QString DraftInsertions::pictureAddress(const QString& clipboardAddress)
{
    return rv::escapedURL(rv::decodeXML(clipboardAddress), QStringLiteral("#%"))
        .toString(QUrl::FullyEncoded);
}

void DraftInsertions::insertImageWithClipboard()
{
    const std::optional<QString> address = rv::URLWithClipboard();
    if (!address || address->isEmpty())
        return;
    const QUrl url(pictureAddress(*address), QUrl::StrictMode);
    if (!url.isValid())
        return;
    DraftEditor* editor = editorInFocus();
    if (!editor)
        return;
    const QPointer<QWidget> target(DraftEditor::widgetOf(editor));
    const QPointer<Draft> draft(&m_draft);
    ImageAttachment::initWithURL(
        url, &m_draft,
        [draft, target, editor](std::shared_ptr<ImageAttachment> image, const QString& error) {
            if (!draft || draft->isClosed())
                return;
            if (!image) {
                draft->showMessage(
                    localized("Draft", "The picture on the clipboard could not be inserted: %1")
                        .arg(error));
                return;
            }
            // Kept by the draft, not listed in the post: the post holds its markup.
            draft->addAttachment(image, true);
            if (target)
                editor->insertAttachment(image);
        });
}

QString DraftInsertions::applyLinkTemplate(const QString& linkTemplate, const QString& text,
                                           const QString& title, const QString& address)
{
    // The address and title arrive encoded: their ampersands stay.
    const QHash<QString, QString> values{
        {QStringLiteral("text"), text},
        {QStringLiteral("title"), rv::escapedAttribute(title, rv::Ampersands::Kept)},
        {QStringLiteral("url"), rv::escapedAttribute(address, rv::Ampersands::Kept)}};
    QString result;
    result.reserve(linkTemplate.size() + text.size() + address.size());
    qsizetype copied = 0;
    qsizetype at = linkTemplate.indexOf(u'$');
    while (at >= 0) {
        const qsizetype close = linkTemplate.indexOf(u'$', at + 1);
        if (close < 0)
            break;
        const auto found = values.constFind(linkTemplate.mid(at + 1, close - at - 1));
        if (found == values.constEnd()) {
            at = close; // this "$" opens nothing; the next one may
            continue;
        }
        result += QStringView(linkTemplate).mid(copied, at - copied);
        result += *found;
        copied = close + 1;
        at = linkTemplate.indexOf(u'$', copied);
    }
    result += QStringView(linkTemplate).mid(copied);
    return result;
}

void DraftInsertions::insertURL(const RVURL& link, const QString& text)
{
    if (link.href().isEmpty())
        return;
    DraftEditor* editor = editorInFocus();
    if (!editor)
        return;
    m_draft.window()->activateWindow();
    if (QWidget* widget = DraftEditor::widgetOf(editor))
        widget->setFocus();
    auto* source = dynamic_cast<RVTextView*>(editor);
    if (!source) {
        editor->insertURL({link.href(), link.dictionaryFromAttributes()}, text);
        return;
    }
    const EntryPtr entry = m_draft.entry();
    const QString linkTemplate =
        entry ? EntryRenderer(*entry).urlTemplateForSelectedFormat() : QString();
    if (linkTemplate.isEmpty()) {
        source->insertLink(link.markupStart(), RVURL::markupEnd(), text);
        return;
    }
    source->customReplaceText(applyLinkTemplate(linkTemplate, text, link.title(), link.href()));
}

DraftEditor* DraftInsertions::viewForiPhoto() const
{
    if (DraftEditor* focused = editorInFocus())
        return focused;
    return m_draft.editor(m_draft.mode(), false);
}

void DraftInsertions::importMedia(const QList<EditorImportItem>& items)
{
    if (DraftEditor* editor = viewForiPhoto())
        editor->addFromiPhoto(items);
}
