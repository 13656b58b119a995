/*
 * Builds the differences window around an RVDiffArrayController: the entry list on top, and below
 * it the tab bar over a stack showing either the date view or the text view with its page. User
 * actions in the list, tabs, zone popup and buttons go to the controller, and its signals come
 * back to showSelection, setTabs, showPage and showDates, which copy its state into the widgets.
 * m_syncing is set while those methods move the list's current row or the tab bar, so the
 * resulting view signals are not sent back. The web view is made only when a non-empty page first
 * needs it.
 */
#include "RVDiffWindow.h"

#include "ContentView.h"
#include "Entry.h"
#include "Localization.h"
#include "RVDiffArrayController.h"
#include "RVDiffTool.h"
#include "TimeZoneList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Every string in the window is looked up in the RVDiffTool context, the same context the
// controller's tab labels use.
QString text(const char* source)
{
    return localized("RVDiffTool", source);
}

// The local item carries its own label as data, so setTabs() finds it with findData when a blog
// stores that label as its zone name.
QString localTimeZoneItem()
{
    return localized("Preferences", "Use local timezone");
}

// The date is shown in this computer's zone in the long locale format; an invalid date reads "No
// date".
QString longDate(const QDateTime& date)
{
    return date.isValid() ? QLocale().toString(date.toLocalTime(), QLocale::LongFormat)
                          : text("No date");
}

} // namespace

// The controller is a child of the window and is made first, because the list needs it as its
// model.
RVDiffWindow::RVDiffWindow(RVDiffTool& tool, QWidget* parent)
    : QWidget(parent, Qt::Window), m_controller(new RVDiffArrayController(tool, this))
{
    setWindowTitle(text("Differences"));
    setObjectName(QStringLiteral("DiffTool"));
    setAutoFillBackground(true);

    auto* intro = new QLabel(text("The server's copies of these entries differ from yours. "
                                  "Accept the server's copy, fix yours now and publish it "
                                  "again, or leave it for later."));
    intro->setWordWrap(true);

    m_list = new QTreeView;
    m_list->setModel(m_controller);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The title column takes whatever width is left, while blog and date fit their contents.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(RVDiffArrayController::TitleColumn,
                                           QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(RVDiffArrayController::BlogColumn,
                                           QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(RVDiffArrayController::DateColumn,
                                           QHeaderView::ResizeToContents);
    // The columns fit the rows in sight: a refresh may list thousands, and
    // measuring a thousand rows at each change of the list holds the window
    // for tens of milliseconds each time.
    m_list->header()->setResizeContentsPrecision(0);
    m_position = new QLabel;

    m_notKept = new QLabel;
    m_notKept->setWordWrap(true);
    m_notKept->setContentsMargins(6, 4, 6, 4);
    m_notKept->hide();
    m_tabs = new QTabBar;
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    // makeTimeView() and makeTextView() create the buttons, popup and check box that the
    // connections below use, so they must run before those connect calls.
    m_timeView = makeTimeView();
    m_textView = makeTextView();
    m_box = new QStackedWidget;
    // The text view is the stack's first page, so it shows until showPage() picks the date view.
    m_box->addWidget(m_textView);
    m_box->addWidget(m_timeView);

    m_all = new QCheckBox(text("Apply to all listed entries"));
    m_fixLater = new QPushButton(text("Fix Later"));
    m_fixNow = new QPushButton(text("Fix Now"));
    m_accept = new QPushButton(text("Accept Server Copy"));
    m_accept->setDefault(true);
    m_fixLater->setToolTip(text("Dismiss the difference; the next refresh finds it again."));
    m_fixNow->setToolTip(text("Open the draft to correct your copy and publish it again."));
    m_accept->setToolTip(text("Replace your copy's differing fields with the server's."));

    auto* upper = new QWidget;
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(intro);
    upperLayout->addWidget(m_list);
    upperLayout->addWidget(m_position);
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    lowerLayout->addWidget(m_notKept);
    lowerLayout->addWidget(m_tabs);
    lowerLayout->addWidget(m_box, 1);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    // The page area gets three times the list's share of extra height, and neither part can be
    // collapsed to nothing.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_all);
    buttons->addStretch(1);
    buttons->addWidget(m_fixLater);
    buttons->addWidget(m_fixNow);
    buttons->addWidget(m_accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(760, 600);

    makeTimeZonePopup();

    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The handler is skipped while m_syncing is set, because showSelection() moves the
                // current index itself to mirror the controller.
                if (!m_syncing)
                    m_controller->setSelectedRow(current.isValid() ? current.row() : -1);
            });
    // A model reset loses the view's selection, so the selection is set again from the controller.
    connect(m_controller, &QAbstractItemModel::modelReset, this, &RVDiffWindow::showSelection);
    // Rows joining the end leave the selection where it is.
    connect(m_controller, &QAbstractItemModel::rowsInserted, this, &RVDiffWindow::showPosition);
    // The list selection is mirrored before the tab bar is rebuilt for the new entry.
    connect(m_controller, &RVDiffArrayController::selectionChanged, this, [this] {
        showSelection();
        setTabs();
    });
    connect(m_controller, &RVDiffArrayController::pageChanged, this, &RVDiffWindow::showPage);
    connect(m_controller, &RVDiffArrayController::timeDiffChanged, this, &RVDiffWindow::showDates);
    connect(m_controller, &RVDiffArrayController::dateCreatedChanged, this,
            &RVDiffWindow::showDates);
    connect(m_controller, &RVDiffArrayController::emptied, this, &QWidget::hide);
    connect(m_controller, &RVDiffArrayController::problem, this, &RVDiffWindow::showProblem);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Emptying the tab bar reports index -1, which is ignored, and tabs that setTabs() adds
        // are ignored through m_syncing.
        if (!m_syncing && index >= 0)
            m_controller->changeTab(m_tabs->tabData(index).toInt());
    });
    connect(m_all, &QCheckBox::toggled, m_controller, &RVDiffArrayController::setAllOrOne);
    connect(m_accept, &QPushButton::clicked, m_controller, &RVDiffArrayController::accept);
    connect(m_fixNow, &QPushButton::clicked, m_controller, &RVDiffArrayController::fixNow);
    connect(m_fixLater, &QPushButton::clicked, m_controller, &RVDiffArrayController::fixLater);
    connect(m_ignoreTime, &QPushButton::clicked, m_controller, &RVDiffArrayController::ignoreTime);
    connect(m_applyToAll, &QPushButton::clicked, m_controller,
            &RVDiffArrayController::applyTimeZoneToAll);
    // activated fires only on a user's choice, not on setTabs()'s setCurrentIndex, so showing an
    // entry's zone never changes it.
    connect(m_timeZones, &QComboBox::activated, this, [this](int index) {
        m_controller->changeTimeZone(m_timeZones->itemData(index).toString());
    });
    // makeTextView() already set the box from the stored default before this connection existed,
    // so that setting was not written back.
    connect(m_ignoreHTML, &QCheckBox::toggled, m_controller, &RVDiffArrayController::setIgnoreHTML);
    // A new difference brings the window forward, unless it shows already.
    connect(&tool, &RVDiffTool::entryAdded, this, [this] {
        if (!isVisible())
            showWindow();
    });

    // The controller chose its first entry before these connections existed, so the widgets are
    // filled once here.
    showSelection();
    setTabs();
    showPage();
    showDates();
}

RVDiffWindow::~RVDiffWindow() = default;

QWidget* RVDiffWindow::makeTimeView()
{
    auto* view = new QWidget;
    m_localDate = new QLabel;
    m_serverDate = new QLabel;
    m_timeDiff = new QLabel;
    QFont bold = m_timeDiff->font();
    bold.setBold(true);
    m_timeDiff->setFont(bold);
    m_timeZones = new QComboBox;
    m_timeZones->setMaxVisibleItems(24);
    m_applyToAll = new QPushButton(text("Apply to All"));
    m_applyToAll->setToolTip(
        text("Read every listed entry's server date in this time zone and take it."));
    m_ignoreTime = new QPushButton(text("Ignore Time"));
    m_ignoreTime->setToolTip(text("Dismiss every listed entry whose dates alone differ."));
    auto* hint = new QLabel(text("When the server keeps another time zone than this blog's "
                                 "settings name, choose it here: the server's date is read "
                                 "in that zone."));
    hint->setWordWrap(true);

    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(m_timeZones, 1);
    zoneRow->addWidget(m_applyToAll);
    auto* form = new QFormLayout;
    form->addRow(text("Your copy:"), m_localDate);
    form->addRow(text("Server copy:"), m_serverDate);
    form->addRow(text("Difference:"), m_timeDiff);
    form->addRow(text("Server time zone:"), zoneRow);
    auto* ignoreRow = new QHBoxLayout;
    ignoreRow->addStretch(1);
    ignoreRow->addWidget(m_ignoreTime);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(ignoreRow);
    layout->addStretch(1);
    return view;
}

QWidget* RVDiffWindow::makeTextView()
{
    auto* view = new QWidget;
    view->setMinimumHeight(180);
    m_ignoreHTML = new QCheckBox(text("Ignore HTML"));
    m_ignoreHTML->setToolTip(text("Compare the words alone, without the markup."));
    m_ignoreHTML->setChecked(RVDiffArrayController::ignoreHTML());
    auto* legend =
        new QLabel(text("<span style=\"background-color:rgba(220,50,50,56); "
                        "text-decoration:line-through\">Struck out</span>: only in your copy. "
                        "<span style=\"background-color:rgba(40,170,60,56); "
                        "text-decoration:underline\">Underlined</span>: only on the server."));
    legend->setTextFormat(Qt::RichText);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 4, 6, 0);
    row->addWidget(m_ignoreHTML);
    row->addStretch(1);
    row->addWidget(legend);
    m_textLayout = new QVBoxLayout(view);
    m_textLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch holds index 0 in place of the web view until webView() replaces it.
    m_textLayout->addStretch(1);
    m_textLayout->addLayout(row);
    return view;
}

ContentView* RVDiffWindow::webView()
{
    // The view is made once, on first need. A failed make returns null and is tried again on the
    // next call.
    if (m_web)
        return m_web;
    // The page is ours and needs no script; nothing the texts hold runs
    // either. (Plug-ins are off in every view the module makes.)
    m_web = ContentView::make(m_textView, {.blocksContentScripts = true});
    if (!m_web)
        return nullptr;
    // takeAt(0) takes the stretch item out of the layout for deletion; the view goes in at index 0
    // with stretch 1, above the check-box row.
    delete m_textLayout->takeAt(0); // the stretch that stood in for it
    m_textLayout->insertWidget(0, m_web->widget(), 1);
    return m_web;
}

void RVDiffWindow::makeTimeZonePopup()
{
    m_timeZones->clear();
    m_timeZones->addItem(localTimeZoneItem(), localTimeZoneItem());
    // The separator sits at index 1, so the listed zones start at index 2.
    m_timeZones->insertSeparator(1);
    for (const TimeZoneList::Zone& zone : TimeZoneList::zones())
        m_timeZones->addItem(zone.label, zone.id);
}

void RVDiffWindow::showWindow()
{
    show();
    // raise() and activateWindow() bring a window that is already open but covered to the front.
    raise();
    activateWindow();
}

void RVDiffWindow::showSelection()
{
    const int row = m_controller->selectedRow();
    // m_syncing keeps the current-row handler from sending this change back to the controller.
    m_syncing = true;
    if (row < 0)
        m_list->selectionModel()->clearSelection();
    else
        m_list->selectionModel()->setCurrentIndex(m_controller->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    m_syncing = false;
    showPosition();
}

void RVDiffWindow::showPosition()
{
    const int row = m_controller->selectedRow();
    const int count = m_controller->rowCount();
    // The third of twelve entries reads "Entry 3 of 12"; without a selection the label is empty.
    m_position->setText(
        row < 0 ? QString() : text("Entry %1 of %2").arg(m_controller->currentIndex()).arg(count));
    const bool selected = row >= 0;
    // The per-entry actions and the zone controls need a selection.
    for (QWidget* widget : {static_cast<QWidget*>(m_accept), static_cast<QWidget*>(m_fixNow),
                            static_cast<QWidget*>(m_fixLater), static_cast<QWidget*>(m_applyToAll),
                            static_cast<QWidget*>(m_timeZones)})
        widget->setEnabled(selected);
    // Ignore Time works on every listed entry, so it needs only a non-empty list.
    m_ignoreTime->setEnabled(count > 0);
}

void RVDiffWindow::setTabs()
{
    // m_syncing covers the removals and additions, each of which can move the current tab and emit
    // currentChanged.
    m_syncing = true;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const RVDiffArrayController::TabItem& tab : m_controller->tabs())
        m_tabs->setTabData(m_tabs->addTab(QString(tab.label).replace(u'&', QLatin1String("&&"))),
                           tab.tag); // "Time & Date" has no shortcut letter
    // Fewer than two tabs hides the bar; the page still follows the controller's current tab.
    m_tabs->setVisible(m_controller->showsTabBar());
    const QString notKept = m_controller->notKeptText();
    m_notKept->setText(notKept);
    m_notKept->setVisible(!notKept.isEmpty());
    // The controller's tab is matched by tag. When none matches, as with -1 during a new
    // selection, the bar keeps the tab that addTab made current.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabData(i).toInt() == m_controller->currentTab())
            m_tabs->setCurrentIndex(i);
    }
    m_syncing = false;

    const QString zone = m_controller->timeZoneName();
    int item = m_timeZones->findData(zone);
    if (item < 0 && !zone.isEmpty()) {
        // A name the list lacks (from an older list, or typed elsewhere) still shows.
        m_timeZones->addItem(zone, zone);
        item = m_timeZones->count() - 1;
    }
    // A zone name that finds no item, the empty name included, selects index 0, the local-zone
    // item.
    m_timeZones->setCurrentIndex(std::max(item, 0));
}

void RVDiffWindow::showPage()
{
    const int tab = m_controller->currentTab();
    // The date tab shows the date view and leaves the web page as it was.
    if (tab == RVDiffArrayController::TimeTab) {
        m_box->setCurrentWidget(m_timeView);
        return;
    }
    m_box->setCurrentWidget(m_textView);
    const QString page = m_controller->currentPage();
    // The same non-empty page is not loaded twice, and an empty page never creates the web view
    // just to show nothing; an empty page after a real one does clear an existing view.
    if ((page == m_shownPage && !page.isEmpty()) || (page.isEmpty() && !m_web))
        return;
    m_shownPage = page;
    if (ContentView* view = webView())
        view->showDocument(page);
}

void RVDiffWindow::showDates()
{
    const EntryPtr entry = m_controller->selectedEntry();
    m_localDate->setText(entry ? longDate(entry->entryDate()) : QString());
    m_serverDate->setText(entry ? longDate(m_controller->dateCreated()) : QString());
    const QString difference = m_controller->timeDiff();
    // With a selection, an empty difference reads "The dates agree."; without one the label is
    // empty.
    m_timeDiff->setText(entry && difference.isEmpty() ? text("The dates agree.") : difference);
}

void RVDiffWindow::showProblem(const QString& message)
{
    // open() shows the box window-modal without blocking, so the controller's action returns
    // first, and WA_DeleteOnClose frees the box once it is dismissed.
    auto* box =
        new QMessageBox(QMessageBox::Warning, text("Differences"), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
