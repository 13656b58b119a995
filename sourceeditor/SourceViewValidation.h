// Checks a source view's HTML with Tidy, says the result, and marks the first error.
#pragma once

#include "EntryRenderer.h"
#include "TidyDiagnostics.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <functional>

class RVTextView;

// The validation of an RVTextView: the check runs beside the window, its
// result shows in a sheet, and the first error's line and character stay
// tinted until the next edit.
//
// Reads its draft and text, moves its caret to the error;
// calls `marksChanged` once its tint has changed.
class SourceViewValidation {
public:
    SourceViewValidation(RVTextView& view, std::function<void()> marksChanged);
    ~SourceViewValidation();

    // Checks the HTML with HTML Tidy and says the result in a sheet; the first
    // error's line and character are highlighted until the next edit. The check
    // runs beside the window; its answer is dropped when the text has changed or
    // another check was asked for meanwhile.
    void validateHTML();
    void clearErrorHighlight();
    bool errorHighlighted() const { return m_errorHighlighted; }
    // The tint over the error, for the view's extra selections.
    const QList<QTextEdit::ExtraSelection>& errorMarks() const { return m_errorMarks; }
    // The sheet last shown, while it is open.
    QMessageBox* alertSheet() const { return m_alert; }

private:
    void showValidation(const QString& shown, const EntryRenderer::Rendered& rendered);
    void showAlert(const QString& title, const QString& message);
    void showErrorHighlight(const TidyDiagnostics::ErrorSpot& spot);

    RVTextView& m_view;
    std::function<void()> m_marksChanged;
    QList<QTextEdit::ExtraSelection> m_errorMarks;
    bool m_errorHighlighted = false;
    QPointer<QMessageBox> m_alert;
    quint64 m_validations = 0;
};
