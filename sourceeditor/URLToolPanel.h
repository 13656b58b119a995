#pragma once

#include "RVURL.h"
#include "RVURLTool.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class URLAttributeModel;

// The link tool's floating panel and what drives it: the address field
// with completion from the history, the link text (only when the draft gave
// none), the title, and behind "More Options" the target and the extra
// attributes. Closing it, or the focus leaving it or the program, hides it:
// it is never destroyed before quit. It opens centred over the draft it
// serves, its history list centred over it (WindowPlacement).
class URLToolPanel : public QWidget {
    Q_OBJECT
public:
    explicit URLToolPanel(RVURLTool& tool);
    ~URLToolPanel() override;

    void setTarget(const RVURLTool::LinkTarget& target);
    RVURLTool::LinkTarget target() const;
    // Null: the draft gave no text and the user types it in the text row.
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setSelectedURL(const RVURLPtr& link);
    RVURLPtr selectedURL() const { return m_selectedURL; }

    // The address field's text found or added as the selected link.
    void add();
    void configureWithClipboard();
    // From an existing link's attributes: "href" found or added (and changed
    // in place), "title", "target" and every other key set on it.
    void configureWithAttributes(const QVariantMap& attributes);
    // Hands the selected link to the target (or the front-most draft) and
    // closes; with no draft open it only closes.
    void insertURL();
    // The history link of that row becomes the selected link.
    void insertURLFromHistory(int row);
    void toggleAdvanced();
    // The rows for the current state, stacked from the bottom: buttons,
    // the advanced section (when "url_tool_advanced"), title, text (when
    // the draft gave none), address; the top edge stays where it is.
    void configureViews();
    // Sizes the attribute list for its count of rows, 1 to 5.
    void adjustAttributeView();
    void addAttribute();
    void removeAttribute();
    void activateURLField();
    void showPanel();
    // The text the link wraps: the draft's as it stands (it is the
    // selection's markup), or what the user typed, XML-encoded.
    QString linkText() const;

    // For tests and screenshots.
    QLineEdit* urlField() const { return m_urlField; }
    QLineEdit* textField() const { return m_textField; }
    QLineEdit* titleField() const { return m_titleField; }
    QComboBox* targetBox() const { return m_targetBox; }
    QTableView* attributeTable() const { return m_attributeTable; }
    QPushButton* optionsButton() const { return m_optionsButton; }
    QCompleter* completer() const { return m_completer; }
    QWidget* historyWindow() const { return m_historyWindow; }
    void showHistory();
    QList<QWidget*> shownRows() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildRows();
    void showSelected();
    void urlEdited(const QString& text);
    void hideWhenFocusLeft();
    void checkTarget(QObject* closing);
    bool ownsWindow(const QWidget* window) const;

    RVURLTool& m_tool;
    QPointer<QObject> m_targetOwner;
    RVURLTool::LinkInserter m_insert;
    QString m_text;
    RVURLPtr m_selectedURL;
    bool m_sized = false;

    QLabel* m_notice = nullptr;
    QWidget* m_urlRow = nullptr;
    QWidget* m_textRow = nullptr;
    QWidget* m_titleRow = nullptr;
    QWidget* m_advancedRow = nullptr;
    QWidget* m_buttonsRow = nullptr;
    QList<QLabel*> m_labels;
    QLineEdit* m_urlField = nullptr;
    QLineEdit* m_textField = nullptr;
    QLineEdit* m_titleField = nullptr;
    QComboBox* m_targetBox = nullptr;
    QTableView* m_attributeTable = nullptr;
    URLAttributeModel* m_attributes = nullptr;
    QPushButton* m_optionsButton = nullptr;
    QPushButton* m_insertButton = nullptr;
    QCompleter* m_completer = nullptr;
    QPointer<QWidget> m_historyWindow;
    // A click beside the completions passed on to the widget it was aimed at,
    // until its release.
    QPointer<QWidget> m_passedClick;
};
