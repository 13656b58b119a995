#include "URLToolPanel.h"

#include "Localization.h"
#include "NotificationCenter.h"
#include "StringExtensions.h"
#include "URLAttributeModel.h"
#include "URLCompletionModel.h"
#include "URLHistoryModel.h"
#include "UserDefaults.h"
#include "WindowPlacement.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

const char Table[] = "RVURLTool";
const QString AdvancedKey = QStringLiteral("url_tool_advanced");
constexpr int MaxAttributeRows = 5;

QLabel* rowLabel(const QString& text, QWidget* row)
{
    auto* label = new QLabel(text, row);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

URLToolPanel::URLToolPanel(RVURLTool& tool) : QWidget(nullptr, Qt::Tool), m_tool(tool)
{
    setObjectName(QStringLiteral("urlTool"));
    setWindowTitle(localized(Table, "Link"));
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
    setPalette(shade);
    setAutoFillBackground(true);
    buildRows();
    NotificationCenter::sharedInstance().observe(
        QStringLiteral("closingDraft"), this,
        [this](const Notification& note) { checkTarget(note.object); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive && isVisible())
                    close();
            });
    setSelectedURL(nullptr);
    configureViews();
}

URLToolPanel::~URLToolPanel()
{
    NotificationCenter::sharedInstance().removeObserver(this);
    delete m_historyWindow;
}

void URLToolPanel::buildRows()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    layout->addWidget(m_notice);

    auto fieldRow = [this, layout](const QString& name, const QString& label, QLineEdit*& field) {
        auto* row = new QWidget(this);
        row->setObjectName(name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QLabel* header = rowLabel(label, row);
        m_labels.append(header);
        line->addWidget(header);
        field = new QLineEdit(row);
        header->setBuddy(field);
        line->addWidget(field, 1);
        layout->addWidget(row);
        return row;
    };
    m_urlRow = fieldRow(QStringLiteral("urlRow"), localized(Table, "Address:"), m_urlField);
    m_urlField->setPlaceholderText(QStringLiteral("https://"));
    auto* history = new QToolButton(m_urlRow);
    history->setObjectName(QStringLiteral("historyButton"));
    history->setText(localized(Table, "History"));
    history->setToolTip(localized(Table, "Every address used before"));
    m_urlRow->layout()->addWidget(history);
    connect(history, &QToolButton::clicked, this, &URLToolPanel::showHistory);
    m_textRow = fieldRow(QStringLiteral("textRow"), localized(Table, "Text:"), m_textField);
    m_titleRow = fieldRow(QStringLiteral("titleRow"), localized(Table, "Title:"), m_titleField);

    m_advancedRow = new QWidget(this);
    m_advancedRow->setObjectName(QStringLiteral("advancedRow"));
    auto* grid = new QGridLayout(m_advancedRow);
    grid->setContentsMargins(0, 0, 0, 0);
    QLabel* targetLabel = rowLabel(localized(Table, "Target:"), m_advancedRow);
    m_labels.append(targetLabel);
    m_targetBox = new QComboBox(m_advancedRow);
    m_targetBox->addItem(localized(Table, "None"));
    m_targetBox->addItems(RVURL::targetNames());
    targetLabel->setBuddy(m_targetBox);
    grid->addWidget(targetLabel, 0, 0);
    grid->addWidget(m_targetBox, 0, 1, Qt::AlignLeft);
    QLabel* attributesLabel = rowLabel(localized(Table, "Attributes:"), m_advancedRow);
    attributesLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_labels.append(attributesLabel);
    m_attributes = new URLAttributeModel(this);
    m_attributeTable = new QTableView(m_advancedRow);
    m_attributeTable->setObjectName(QStringLiteral("attributeTable"));
    m_attributeTable->setModel(m_attributes);
    m_attributeTable->verticalHeader()->hide();
    m_attributeTable->horizontalHeader()->hide();
    m_attributeTable->horizontalHeader()->setStretchLastSection(true);
    m_attributeTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_attributeTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_attributeTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attributeTable->verticalHeader()->setDefaultSectionSize(
        std::max(16, m_attributeTable->fontMetrics().height() + 4));
    grid->addWidget(attributesLabel, 1, 0);
    grid->addWidget(m_attributeTable, 1, 1);
    auto* plusMinus = new QVBoxLayout;
    auto* plus = new QToolButton(m_advancedRow);
    plus->setObjectName(QStringLiteral("addAttribute"));
    plus->setText(QStringLiteral("+"));
    auto* minus = new QToolButton(m_advancedRow);
    minus->setObjectName(QStringLiteral("removeAttribute"));
    minus->setText(QString(QChar(0x2212)));
    plusMinus->addWidget(plus);
    plusMinus->addWidget(minus);
    plusMinus->addStretch();
    grid->addLayout(plusMinus, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(m_advancedRow);
    connect(plus, &QToolButton::clicked, this, &URLToolPanel::addAttribute);
    connect(minus, &QToolButton::clicked, this, &URLToolPanel::removeAttribute);

    m_buttonsRow = new QWidget(this);
    m_buttonsRow->setObjectName(QStringLiteral("buttonsRow"));
    auto* buttons = new QHBoxLayout(m_buttonsRow);
    buttons->setContentsMargins(0, 4, 0, 0);
    m_optionsButton = new QPushButton(m_buttonsRow);
    m_optionsButton->setAutoDefault(false);
    buttons->addWidget(m_optionsButton);
    buttons->addStretch();
    auto* cancel = new QPushButton(localized(Table, "Cancel"), m_buttonsRow);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_insertButton = new QPushButton(localized(Table, "Insert"), m_buttonsRow);
    m_insertButton->setDefault(true);
    buttons->addWidget(m_insertButton);
    layout->addWidget(m_buttonsRow);
    connect(m_optionsButton, &QPushButton::clicked, this, &URLToolPanel::toggleAdvanced);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_insertButton, &QPushButton::clicked, this, &URLToolPanel::insertURL);

    // The completer is driven here rather than by the field, so that it shows
    // our rule's rows as they are, unfiltered.
    m_completer = new QCompleter(this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(m_urlField);
    // While the list shows, a click beside it reaches what it was aimed at
    // (the first click on Insert inserts): the program's events are watched
    // before the completer's own filter, which would drop the click.
    m_completer->popup()->installEventFilter(this);
    connect(m_urlField, &QLineEdit::textEdited, this, &URLToolPanel::urlEdited);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& address) { m_urlField->setText(address); });
    // Return inserts, as Insert is the default button; while the completions
    // show, it takes the one chosen first.
    connect(m_urlField, &QLineEdit::returnPressed, this, [this] {
        if (m_completer->popup()->isVisible())
            return;
        insertURL();
    });
    // Left for the next field, the address is the link's: its title and
    // options can be set.
    connect(m_urlField, &QLineEdit::editingFinished, this, [this] {
        const QString typed = m_urlField->text().trimmed();
        if (isVisible() && !typed.isEmpty() && (!m_selectedURL || typed != m_selectedURL->href()))
            add();
    });
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString& title) {
        if (m_selectedURL)
            m_selectedURL->setTitle(title.isEmpty() ? QString() : title);
    });
    connect(m_targetBox, &QComboBox::activated, this, [this](int index) {
        if (m_selectedURL)
            m_selectedURL->setTarget(index);
    });
    connect(m_textField, &QLineEdit::returnPressed, this, &URLToolPanel::insertURL);
    connect(m_titleField, &QLineEdit::returnPressed, this, &URLToolPanel::insertURL);

    // Tab follows the fields in reading order; the history list comes last.
    const QList<QWidget*> order{m_urlField,       m_textField,    m_titleField, m_targetBox,
                                m_attributeTable, plus,           minus,        m_optionsButton,
                                cancel,           m_insertButton, history};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void URLToolPanel::urlEdited(const QString& text)
{
    URLCompletionModel* completions = m_tool.completionModel();
    if (m_completer->model() != completions)
        m_completer->setModel(completions);
    completions->complete(text);
    if (text.isEmpty() || completions->rowCount() == 0) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
    qApp->installEventFilter(this);
    const int selected = completions->selectedIndex();
    m_completer->popup()->setCurrentIndex(selected >= 0 ? completions->index(selected)
                                                        : QModelIndex());
}

void URLToolPanel::setTarget(const RVURLTool::LinkTarget& target)
{
    m_targetOwner = target.owner;
    m_insert = target.insert;
}

RVURLTool::LinkTarget URLToolPanel::target() const
{
    if (!m_targetOwner)
        return {};
    return {m_targetOwner.data(), m_insert};
}

void URLToolPanel::checkTarget(QObject* closing)
{
    if (closing && closing == m_targetOwner)
        setTarget({});
}

void URLToolPanel::setText(const QString& text)
{
    m_text = text;
    m_textField->clear();
}

void URLToolPanel::setSelectedURL(const RVURLPtr& link)
{
    if (m_selectedURL)
        disconnect(m_selectedURL.get(), nullptr, this, nullptr);
    m_selectedURL = link;
    if (m_selectedURL)
        connect(m_selectedURL.get(), &ModelRecord::valueChanged, this, [this](const QString& key) {
            if (key != QLatin1String("displayName"))
                showSelected();
        });
    showSelected();
    m_attributes->setLink(m_selectedURL);
}

void URLToolPanel::showSelected()
{
    const QString href = m_selectedURL ? m_selectedURL->href() : QString();
    if (m_urlField->text() != href)
        m_urlField->setText(href.isNull() ? QStringLiteral("") : href);
    const QString title = m_selectedURL ? m_selectedURL->title() : QString();
    if (m_titleField->text() != title)
        m_titleField->setText(title);
    m_targetBox->setCurrentIndex(
        m_selectedURL ? std::clamp(m_selectedURL->target(), 0, int(RVURL::Parent)) : 0);
    m_titleField->setEnabled(m_selectedURL != nullptr);
    m_targetBox->setEnabled(m_selectedURL != nullptr);
    m_attributeTable->setEnabled(m_selectedURL != nullptr);
}

void URLToolPanel::add()
{
    RVURLPtr found = m_tool.findOrAdd(m_urlField->text(), true);
    if (!found)
        return;
    setSelectedURL(found);
    adjustAttributeView();
}

void URLToolPanel::configureWithClipboard()
{
    setSelectedURL(m_tool.urlFromClipboard());
}

void URLToolPanel::configureWithAttributes(const QVariantMap& attributes)
{
    const QString href = attributes.value(QStringLiteral("href")).toString();
    RVURLPtr link = href.isEmpty() ? nullptr : m_tool.findOrAdd(href, true);
    if (link) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            if (it.key() == QLatin1String("href"))
                continue;
            if (it.key() == QLatin1String("title"))
                link->setTitle(it.value().toString());
            else if (it.key() == QLatin1String("target"))
                link->targetFromString(it.value().toString());
            else
                link->addAttribute(it.key(), it.value().toString());
        }
    }
    setSelectedURL(link);
    adjustAttributeView();
}

QString URLToolPanel::linkText() const
{
    if (!m_text.isNull())
        return m_text;
    return rv::encodeXML(m_textField->text());
}

void URLToolPanel::insertURL()
{
    // An address typed but not entered counts.
    const QString typed = m_urlField->text().trimmed();
    if (!typed.isEmpty() && (!m_selectedURL || typed != m_selectedURL->href()))
        add();
    if (!m_selectedURL || m_selectedURL->href().isEmpty()) {
        // No address, no link: the user is shown where it goes.
        activateURLField();
        return;
    }
    RVURLTool::LinkTarget to = target();
    if (!to.owner || !to.insert)
        to = RVURLTool::frontMostTarget();
    const QString text = linkText();
    const RVURLPtr link = m_selectedURL;
    close();
    if (to.owner && to.insert)
        to.insert(*link, text);
}

void URLToolPanel::insertURLFromHistory(int row)
{
    const RVURLPtr link = m_tool.historyModel()->linkAt(row);
    if (!link)
        return;
    setSelectedURL(link);
    adjustAttributeView();
    if (m_historyWindow)
        m_historyWindow->close();
    activateWindow();
    activateURLField();
}

void URLToolPanel::showHistory()
{
    if (!m_historyWindow) {
        auto* window = new QWidget(this, Qt::Tool);
        window->setObjectName(QStringLiteral("historyWindow"));
        window->setWindowTitle(localized(Table, "Link History"));
        auto* layout = new QVBoxLayout(window);
        auto* list = new QTableView(window);
        list->setObjectName(QStringLiteral("historyList"));
        list->setModel(m_tool.historyModel());
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->verticalHeader()->hide();
        list->horizontalHeader()->setStretchLastSection(true);
        list->setShowGrid(false);
        layout->addWidget(list);
        connect(list, &QTableView::doubleClicked, this,
                [this](const QModelIndex& index) { insertURLFromHistory(index.row()); });
        window->resize(420, 260);
        m_historyWindow = window;
    }
    WindowPlacement::placeOver(m_historyWindow, this);
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void URLToolPanel::toggleAdvanced()
{
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(AdvancedKey, !defaults.boolean(AdvancedKey));
    configureViews();
}

QList<QWidget*> URLToolPanel::shownRows() const
{
    QList<QWidget*> rows;
    for (QWidget* row : {m_urlRow, m_textRow, m_titleRow, m_advancedRow, m_buttonsRow}) {
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

void URLToolPanel::configureViews()
{
    const bool advanced = UserDefaults::sharedInstance().boolean(AdvancedKey);
    m_advancedRow->setVisible(advanced);
    m_optionsButton->setText(advanced ? localized(Table, "Fewer Options")
                                      : localized(Table, "More Options"));
    m_textRow->setVisible(m_text.isNull());
    // The label columns of the rows shown line up.
    int widest = 0;
    for (QLabel* label : std::as_const(m_labels)) {
        label->setMinimumWidth(0);
        if (!label->parentWidget()->isHidden())
            widest = std::max(widest, label->sizeHint().width());
    }
    for (QLabel* label : std::as_const(m_labels))
        label->setMinimumWidth(widest);
    // The new height with the top edge kept: a top-level widget's position is
    // its top left corner already.
    // The rows' cached sizes learn of a changed child only later; now.
    for (QWidget* row : {m_urlRow, m_textRow, m_titleRow, m_advancedRow, m_buttonsRow}) {
        row->layout()->invalidate();
        row->updateGeometry();
    }
    layout()->invalidate();
    layout()->activate();
    const int height = layout()->totalSizeHint().height();
    setFixedHeight(height);
    // The user's width is kept; the first is the panel's own.
    const int wide = m_sized ? width() : 420;
    m_sized = true;
    resize(std::max(wide, minimumSizeHint().width()), height);
}

void URLToolPanel::adjustAttributeView()
{
    const int count = m_attributes->rowCount();
    const int rows = std::clamp(count, 1, MaxAttributeRows);
    m_attributeTable->setVerticalScrollBarPolicy(count > MaxAttributeRows ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
    const int frame = 2 * m_attributeTable->frameWidth();
    m_attributeTable->setFixedHeight(
        rows * m_attributeTable->verticalHeader()->defaultSectionSize() + frame);
    configureViews();
}

void URLToolPanel::addAttribute()
{
    const int row = m_attributes->add();
    adjustAttributeView();
    if (row >= 0) {
        m_attributeTable->setFocus();
        m_attributeTable->setCurrentIndex(m_attributes->index(row, URLAttributeModel::NameColumn));
        m_attributeTable->edit(m_attributeTable->currentIndex());
    }
}

void URLToolPanel::removeAttribute()
{
    const QModelIndex current = m_attributeTable->currentIndex();
    if (current.isValid())
        m_attributes->remove(current.row());
    adjustAttributeView();
    m_attributeTable->setCurrentIndex(m_attributes->index(0, 0));
}

void URLToolPanel::activateURLField()
{
    m_urlField->setFocus();
    m_urlField->selectAll();
}

void URLToolPanel::showPanel()
{
    const QString report = m_tool.takeLoadReport();
    m_notice->setText(report);
    m_notice->setVisible(!report.isEmpty());
    adjustAttributeView();
    // Over the draft it serves: the window the tool was opened from.
    WindowPlacement::placeOver(this, nullptr);
    show();
    raise();
    activateWindow();
}

void URLToolPanel::closeEvent(QCloseEvent* event)
{
    // Hidden, never closed: the history stays.
    if (m_completer->popup())
        m_completer->popup()->hide();
    if (m_historyWindow)
        m_historyWindow->hide();
    hide();
    event->ignore();
}

bool URLToolPanel::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* popup = m_completer ? m_completer->popup() : nullptr;
    if (!popup)
        return QWidget::eventFilter(watched, event);
    // The release of a click passed on goes where its press went; the list's
    // window, closed, still holds the pointer until then.
    const bool atTheList =
        watched == popup || watched == static_cast<QObject*>(popup->windowHandle());
    if (m_passedClick && atTheList && event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        const QPoint global = release->globalPosition().toPoint();
        const QPointer<QWidget> target = std::exchange(m_passedClick, nullptr);
        qApp->removeEventFilter(this);
        if (target) {
            QMouseEvent passed(QEvent::MouseButtonRelease, target->mapFromGlobal(global), global,
                               release->button(), release->buttons(), release->modifiers());
            QCoreApplication::sendEvent(target, &passed);
        }
        return true;
    }
    if (watched == popup && event->type() == QEvent::Hide && !m_passedClick)
        qApp->removeEventFilter(this);
    // Return in the list takes the address chosen there and inserts, as
    // Return in the field does.
    if (watched == popup && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex chosen = static_cast<QAbstractItemView*>(popup)->currentIndex();
            if (chosen.isValid())
                m_urlField->setText(chosen.data(Qt::EditRole).toString());
            popup->hide();
            insertURL();
            return true;
        }
    }
    if (watched != popup || event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    if (popup->rect().contains(popup->mapFromGlobal(global)))
        return false;
    // The completer would close its list and drop the click: the list
    // closes, and the click goes on to the panel's widget under it.
    m_passedClick = this; // the watch stays on while the list closes
    popup->hide();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || !ownsWindow(target->window())) {
        m_passedClick = nullptr;
        qApp->removeEventFilter(this);
        return true;
    }
    m_passedClick = target;
    QMouseEvent passed(QEvent::MouseButtonPress, target->mapFromGlobal(global), global,
                       press->button(), press->buttons(), press->modifiers());
    QCoreApplication::sendEvent(target, &passed);
    return true;
}

bool URLToolPanel::ownsWindow(const QWidget* window) const
{
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

void URLToolPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        // Where the focus went is known once the change has settled.
        QTimer::singleShot(0, this, &URLToolPanel::hideWhenFocusLeft);
}

void URLToolPanel::hideWhenFocusLeft()
{
    if (!isVisible() || isActiveWindow())
        return;
    if (QApplication::activePopupWidget() && ownsWindow(QApplication::activePopupWidget()))
        return;
    if (ownsWindow(QApplication::activeWindow()))
        return;
    close();
}
