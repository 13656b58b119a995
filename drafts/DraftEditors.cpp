// A draft's four editors: making them, filling them from the entry, reading them, switching kinds.
#include "DraftEditors.h"

#include "AsyncDraftEditor.h"
#include "Blog.h"
#include "Draft.h"
#include "DraftActions.h"
#include "DraftEditor.h"
#include "DraftExtensions.h"
#include "DraftFields.h"
#include "DraftWindowLayout.h"
#include "DraftsLog.h"
#include "Entry.h"
#include "EntryRenderer.h"
#include "Localization.h"
#include "PendingRichEditor.h"
#include "RVDraftWindow.h"
#include "RVTextView.h"
#include "ValidationSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

using namespace DraftFields;

DraftEditors::DraftEditors(Draft& draft) : m_draft(draft) {}

DraftEditors::~DraftEditors() = default;

EditorSlot& DraftEditors::slot(int mode, bool sub)
{
    if (mode == Draft::RichMode)
        return sub ? m_richSub : m_richMain;
    return sub ? m_sourceSub : m_sourceMain;
}

DraftEditor* DraftEditors::editor(int mode, bool sub) const
{
    if (mode == Draft::RichMode)
        return sub ? m_richSub.editor : m_richMain.editor;
    return sub ? m_sourceSub.editor : m_sourceMain.editor;
}

void DraftEditors::setSpellingLanguage(const QString& language)
{
    if (auto* source = dynamic_cast<RVTextView*>(m_sourceMain.editor))
        source->setSpellingLanguage(language);
    if (auto* source = dynamic_cast<RVTextView*>(m_sourceSub.editor))
        source->setSpellingLanguage(language);
}

void DraftEditors::setUpEditor(EditorSlot& slot, DraftEditor* editor)
{
    slot.editor = editor;
    slot.widget = editor ? editor->editorWidget() : nullptr;
    if (!editor)
        return;
    EditorSlot* const slotPointer = &slot;
    editor->setChangeHandler([this, slotPointer] {
        slotPointer->changedByUser = true;
        slotPointer->failed = false;
        if (m_draft.window())
            m_draft.window()->setWindowModified(true);
        emit m_draft.textEdited();
    });
    if (auto* async = dynamic_cast<AsyncDraftEditor*>(editor)) {
        async->setContentHandler([slotPointer](const QString& content) {
            slotPointer->lastKnown = content;
            slotPointer->handedOver = true;
        });
        async->setFailureHandler([this, slotPointer](const QString& reason) {
            qCWarning(lcDrafts) << "an editor of a draft failed:" << reason;
            slotPointer->failed = true;
            // A commit waiting for it goes on and tells the user; otherwise
            // nobody would, and the user would type on in a page that shows older text.
            const bool commitTells = m_draft.m_committer->isWaitingFor(slotPointer);
            m_draft.m_committer->editorFailed(slotPointer);
            if (!commitTells && !m_draft.m_closed)
                m_draft.m_layout->showNotice(
                    localized("Draft", "The rich editor stopped working. It shows the text it "
                                       "last passed on again; anything typed just before it "
                                       "stopped may be missing."));
        });
        async->setRecoveryHandler([this, slotPointer] { restoreEditor(*slotPointer); });
    }
}

void DraftEditors::restoreEditor(EditorSlot& slot)
{
    if (m_draft.m_closed || !slot.alive())
        return;
    // The page came back with the text it was last given, not with what it
    // handed over since: that goes back in, as the editor shows a text.
    QString shown = slot.lastKnown;
    if (slot.handedOver) {
        const QString rendered = renderForRichEdit(shown);
        if (!rendered.isNull())
            shown = rendered;
    }
    slot.editor->setContent(shown);
    slot.failed = false;
}

void DraftEditors::build(QStackedWidget* mainTabs, QStackedWidget* subTabs)
{
    DraftExtensions& extensions = DraftExtensions::sharedInstance();
    if (extensions.makeRichEditor)
        m_richLater = extensions.richEditorsLater;

    auto richOrPlaceholder = [&](QStackedWidget* tabs, EditorSlot& slot) {
        DraftEditor* rich = nullptr;
        if (m_richLater) {
            auto* pending = new PendingRichEditor(tabs);
            // Once the window shows, the editors may come.
            QObject::connect(pending, &PendingRichEditor::painted, &m_draft, [this] {
                if (m_richLater && m_draft.window())
                    m_richLater(m_draft.window(), [self = QPointer<Draft>(&m_draft)] {
                        if (self)
                            self->m_editors->makePendingRichEditors();
                    });
            });
            rich = pending;
        } else if (extensions.makeRichEditor) {
            rich = extensions.makeRichEditor(tabs, m_draft);
        }
        setUpEditor(slot, rich);
        if (rich) {
            tabs->addWidget(rich->editorWidget());
        } else {
            auto* placeholder = new QWidget(tabs);
            placeholder->setObjectName(QStringLiteral("richPlaceholder"));
            tabs->addWidget(placeholder);
        }
    };
    auto source = [&](QStackedWidget* tabs, EditorSlot& slot) {
        auto* view = new RVTextView(tabs);
        view->setDraft(&m_draft);
        setUpEditor(slot, view);
        tabs->addWidget(view);
    };
    richOrPlaceholder(mainTabs, m_richMain);
    source(mainTabs, m_sourceMain);
    // Both rich editors or neither: a draft never mixes the kinds.
    if (m_richMain.editor) {
        richOrPlaceholder(subTabs, m_richSub);
        if (!m_richSub.editor) {
            delete m_richMain.widget.data();
            setUpEditor(m_richMain, nullptr);
            auto* placeholder = new QWidget(mainTabs);
            mainTabs->insertWidget(Draft::RichMode, placeholder);
        }
    } else {
        subTabs->addWidget(new QWidget(subTabs));
    }
    source(subTabs, m_sourceSub);
}

void DraftEditors::makePendingRichEditors()
{
    if (!m_richLater || m_draft.m_closed)
        return;
    m_richLater = nullptr;
    DraftExtensions& extensions = DraftExtensions::sharedInstance();
    for (EditorSlot* slot : {&m_richMain, &m_richSub}) {
        auto* pending = dynamic_cast<PendingRichEditor*>(slot->editor);
        auto* tabs = pending ? qobject_cast<QStackedWidget*>(pending->parentWidget()) : nullptr;
        DraftEditor* rich =
            tabs && extensions.makeRichEditor ? extensions.makeRichEditor(tabs, m_draft) : nullptr;
        if (!rich)
            continue; // the stand-in stays, holding its text
        const int index = tabs->indexOf(pending);
        const bool current = tabs->currentIndex() == index;
        const bool focused = pending->hasFocus();
        setUpEditor(*slot, rich);
        tabs->insertWidget(index, rich->editorWidget());
        tabs->removeWidget(pending);
        if (current)
            tabs->setCurrentIndex(index);
        if (extensions.setRichEditable)
            extensions.setRichEditable(*rich, m_draft.canUseRichEditor());
        if (pending->hasContent())
            rich->setContent(pending->content());
        if (focused)
            rich->editorWidget()->setFocus(Qt::OtherFocusReason);
        pending->deleteLater();
    }
}

void DraftEditors::setEditorContent(EditorSlot& slot, const QString& text)
{
    setEditorContent(slot, Rendering{text, text});
}

void DraftEditors::setEditorContent(EditorSlot& slot, const Rendering& rendering)
{
    if (!slot.alive())
        return;
    slot.editor->setContent(rendering.shown);
    slot.loaded = rendering.untouched;
    slot.lastKnown = rendering.shown;
    slot.handedOver = false;
    slot.failed = false;
    slot.changedByUser = false;
}

void DraftEditors::loadSourceEditors()
{
    const EntryPtr edited = m_draft.entry();
    if (!edited)
        return;
    setEditorContent(m_sourceMain, edited->body());
    if (m_draft.paneCode() > 0) {
        const QString field = subFieldKey(m_draft.m_subTag);
        if (!field.isEmpty())
            setEditorContent(m_sourceSub, entryField(*edited, field));
    }
}

void DraftEditors::loadContent(std::function<void()> done)
{
    const EntryPtr edited = m_draft.entry();
    if (!edited)
        return;
    ++m_switches; // the entry's text wins over a switch still on its way
    if (m_draft.m_mode == Draft::SourceMode) {
        loadSourceEditors();
        if (done)
            done();
        return;
    }
    const int code = m_draft.paneCode();
    QList<RenderJob> jobs{{edited->body(), sheetText("Invalid HTML in main body!")}};
    if (code & 1)
        jobs.append({edited->extended(), sheetText("Invalid HTML in extended body!")});
    if (code & 2)
        jobs.append({edited->summary(), sheetText("Invalid HTML in summary!")});
    renderAll(jobs, [this, code, done](std::optional<QList<Rendering>> rendered) {
        if (!rendered) {
            fallBackToSourceMode();
        } else {
            setEditorContent(m_richMain, rendered->value(0));
            int index = 1;
            const Rendering extended = (code & 1) ? rendered->value(index++) : Rendering();
            const Rendering summary = (code & 2) ? rendered->value(index++) : Rendering();
            if (code > 0 && m_draft.m_subTag == Draft::ExtendedTag)
                setEditorContent(m_richSub, extended);
            else if (code > 0 && m_draft.m_subTag == Draft::SummaryTag)
                setEditorContent(m_richSub, summary);
        }
        if (done)
            done();
    });
}

void DraftEditors::fallBackToSourceMode()
{
    m_draft.m_mode = Draft::SourceMode;
    if (const EntryPtr edited = m_draft.entry())
        edited->setEditMode(Draft::SourceMode);
    m_draft.m_layout->showTabs();
    m_draft.m_layout->updateButtons();
    loadSourceEditors();
}

QString DraftEditors::renderForRichEdit(const QString& text) const
{
    const EntryPtr edited = m_draft.entry();
    return edited ? EntryRenderer(*edited).renderForRichEdit(text) : text;
}

QString DraftEditors::renderQuietly(const QString& text) const
{
    const QString rendered = renderForRichEdit(text);
    if (!rendered.isNull())
        return rendered;
    const EntryPtr edited = m_draft.entry();
    return edited ? edited->fixedHTML() : text;
}

void DraftEditors::renderAll(QList<RenderJob> jobs, Rendered done)
{
    // One job after the other; an invalid text asks the user, whose answer
    // goes on with the corrected HTML or ends the whole load.
    auto results = std::make_shared<QList<Rendering>>();
    auto remaining = std::make_shared<QList<RenderJob>>(std::move(jobs));
    auto step = std::make_shared<std::function<void()>>();
    QPointer<Draft> self(&m_draft);
    *step = [this, self, results, remaining, step, done] {
        if (!self)
            return;
        while (!remaining->isEmpty()) {
            const RenderJob job = remaining->takeFirst();
            const QString rendered = renderForRichEdit(job.text);
            if (!rendered.isNull()) {
                results->append({rendered, job.text});
                continue;
            }
            const EntryPtr edited = self->entry();
            const QString detail = edited ? edited->validationErrorMessage() : QString();
            ValidationSheet::ask(self->window(), job.message, detail,
                                 [self, results, step, done](bool useCorrection) {
                                     if (!self || !*step)
                                         return;
                                     const EntryPtr edited = self->entry();
                                     if (!useCorrection || !edited ||
                                         edited->fixedHTML().isNull()) {
                                         *step = nullptr;
                                         done(std::nullopt);
                                         return;
                                     }
                                     results->append({edited->fixedHTML(), edited->fixedHTML()});
                                     (*step)();
                                 });
            return;
        }
        // Dropping the shared function breaks its cycle and destroys this
        // closure: what it still needs is copied out first.
        const Rendered finish = done;
        const QList<Rendering> texts = *results;
        *step = nullptr;
        finish(texts);
    };
    (*step)();
}

QList<EditorCommitter::Reader> DraftEditors::commitReaders()
{
    QList<EditorCommitter::Reader> readers;
    // Rich editors that may not be edited hold nothing newer than the entry.
    if (m_draft.m_mode == Draft::RichMode && !m_draft.canUseRichEditor())
        return readers;
    EditorSlot& main = m_draft.m_mode == Draft::RichMode ? m_richMain : m_sourceMain;
    EditorSlot& sub = m_draft.m_mode == Draft::RichMode ? m_richSub : m_sourceSub;
    readers.append({&main, bodyKey});
    const QString field = subFieldKey(m_draft.m_subTag);
    if (m_draft.paneCode() > 0 && !field.isEmpty())
        readers.append({&sub, field});
    return readers;
}

void DraftEditors::switchEditor(std::optional<int> buttonTag)
{
    // Focus in a source editor returns to the matching rich editor afterwards.
    QWidget* focus = QApplication::focusWidget();
    const bool fromMainSource = focus && DraftEditor::containing(focus) == m_sourceMain.editor;
    const bool fromSubSource = focus && DraftEditor::containing(focus) == m_sourceSub.editor;

    ++m_switches;
    m_draft.commit(
        QStringLiteral("switch editor"),
        [this, buttonTag, fromMainSource, fromSubSource](const EditorCommitter::Result& result) {
            const int target = 1 - m_draft.m_mode;
            if ((buttonTag && *buttonTag == m_draft.m_mode) ||
                (target == Draft::RichMode && !richEditorsAvailable())) {
                m_draft.m_layout->updateButtons();
                return;
            }
            if (target == Draft::SourceMode) {
                switchToSource(result);
                return;
            }
            const EntryPtr edited = m_draft.entry();
            if (!edited)
                return;
            const int code = m_draft.paneCode();
            const QString field = subFieldKey(m_draft.m_subTag);
            const bool hasSub = code > 0 && !field.isEmpty();
            if (!m_draft.canUseRichEditor()) {
                // The rich editors only show the text; it lives in the entry.
                edited->setBody(result.texts.value(bodyKey, edited->body()));
                if (hasSub)
                    setEntryField(*edited, field,
                                  result.texts.value(field, entryField(*edited, field)));
            }
            QList<RenderJob> jobs{{result.texts.value(bodyKey, edited->body()),
                                   sheetText("Invalid HTML in main body!")}};
            if (hasSub)
                jobs.append({result.texts.value(field, entryField(*edited, field)),
                             field == extendedKey ? sheetText("Invalid HTML in extended body!")
                                                  : sheetText("Invalid HTML in summary!")});
            renderAll(jobs, [this, hasSub, fromMainSource,
                             fromSubSource](std::optional<QList<Rendering>> rendered) {
                if (!rendered) {
                    m_draft.m_layout->updateButtons(); // refused: nothing changes
                    return;
                }
                finishSwitchToRich(rendered->value(0), rendered->value(1), hasSub);
                EditorSlot* refocus =
                    fromMainSource ? &m_richMain : (fromSubSource ? &m_richSub : nullptr);
                if (refocus) {
                    QPointer<QWidget> widget = refocus->widget;
                    QTimer::singleShot(focusReturnDelay, &m_draft, [widget] {
                        if (widget)
                            widget->setFocus(Qt::OtherFocusReason);
                    });
                }
            });
        });
}

void DraftEditors::finishSwitchToRich(const Rendering& body, const Rendering& sub, bool hasSub)
{
    setEditorContent(m_richMain, body);
    if (hasSub)
        setEditorContent(m_richSub, sub);
    m_draft.m_mode = Draft::RichMode;
    if (const EntryPtr edited = m_draft.entry())
        edited->setEditMode(Draft::RichMode);
    m_draft.m_layout->showTabs();
    m_draft.m_layout->updateButtons();
    m_draft.m_actions->validate();
}

DraftEditors::SourceTexts DraftEditors::sourceTexts(const EditorCommitter::Result& result)
{
    const EntryPtr edited = m_draft.entry();
    if (!edited)
        return {};
    const QString field = subFieldKey(m_draft.m_subTag);
    const bool hasSub = m_draft.paneCode() > 0 && !field.isEmpty();
    SourceTexts texts;
    texts.html = m_richMain.changedByUser || (hasSub && m_richSub.changedByUser);
    const auto take = [&](const EditorSlot& slot, const QString& key) {
        const QString committed = result.texts.value(key, entryField(*edited, key));
        // An editor left alone beside one typed in: as it showed the text.
        return texts.html && !slot.changedByUser ? renderQuietly(committed) : committed;
    };
    texts.body = take(m_richMain, bodyKey);
    if (hasSub)
        texts.sub = take(m_richSub, field);
    return texts;
}

void DraftEditors::switchToSource(const EditorCommitter::Result& result)
{
    const EntryPtr edited = m_draft.entry();
    if (!edited)
        return;
    // A long post is made into the source view's document beside the window
    // first; the switch then shows it in one step.
    auto* view = dynamic_cast<RVTextView*>(m_sourceMain.editor);
    if (view && m_sourceMain.alive() && m_draft.canUseRichEditor()) {
        const quint64 asked = m_switches;
        QPointer<Draft> self(&m_draft);
        const auto ready = [this, self, asked, result] {
            if (self && !m_draft.m_closed && asked == m_switches &&
                m_draft.m_mode == Draft::RichMode)
                showSource(result);
        };
        if (view->prepareString(sourceTexts(result).body, ready))
            return;
    }
    showSource(result);
}

void DraftEditors::showSource(const EditorCommitter::Result& result)
{
    const EntryPtr edited = m_draft.entry();
    if (!edited)
        return;
    const QString field = subFieldKey(m_draft.m_subTag);
    const bool hasSub = m_draft.paneCode() > 0 && !field.isEmpty();
    if (m_draft.canUseRichEditor()) {
        const SourceTexts texts = sourceTexts(result);
        setEditorContent(m_sourceMain, texts.body);
        if (hasSub)
            setEditorContent(m_sourceSub, texts.sub);
        // The rich editor wrote HTML: no text filter applies any more.
        if (texts.html) {
            if (m_draft.m_layout->formatPopup()->count() > 0)
                m_draft.m_layout->formatPopup()->setCurrentIndex(0);
            edited->setFormat(QString());
        }
    } else {
        loadSourceEditors();
    }
    m_draft.m_mode = Draft::SourceMode;
    edited->setEditMode(Draft::SourceMode);
    m_draft.m_layout->showTabs();
    m_draft.m_layout->updateButtons();
    m_draft.m_actions->validate();
}
