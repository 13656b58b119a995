#include "FlickrDownView.h"

#include "MUPhotoView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QComboBox* nameMenu(QWidget* parent)
{
    auto* menu = new QComboBox(parent);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu->setMinimumContentsLength(16);
    return menu;
}

// A chooser with its label, on a page of the stack.
QWidget* chooserPage(const QString& label, QWidget* chooser, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty()) {
        auto* text = new QLabel(label, page);
        text->setTextFormat(Qt::PlainText);
        text->setBuddy(chooser);
        layout->addWidget(text);
    }
    if (chooser) {
        chooser->setParent(page);
        layout->addWidget(chooser, 1);
    } else {
        layout->addStretch(1);
    }
    return page;
}

} // namespace

FlickrDownView::FlickrDownView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);

    // The five streams as one segmented row.
    auto* segmentRow = new QHBoxLayout;
    segmentRow->setSpacing(0);
    segmentRow->addStretch(1);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    const QStringList names{tr("My Photos"), tr("Contacts"), tr("Sets"), tr("Groups"), tr("Tags")};
    for (int segment = 0; segment < segmentCount; ++segment) {
        auto* button = new QToolButton(this);
        button->setText(names[segment]);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(72);
        m_segments->addButton(button, segment);
        segmentRow->addWidget(button);
    }
    segmentRow->addStretch(1);
    layout->addLayout(segmentRow);

    auto* chooserRow = new QHBoxLayout;
    m_choosers = new QStackedWidget(this);
    m_contactBox = nameMenu(this);
    m_setBox = nameMenu(this);
    m_groupBox = nameMenu(this);
    m_tagBox = new QLineEdit(this);
    m_tagBox->setPlaceholderText(tr("Tags, separated by commas"));
    m_choosers->addWidget(chooserPage(QString(), nullptr, m_choosers));
    m_choosers->addWidget(chooserPage(tr("Contact:"), m_contactBox, m_choosers));
    m_choosers->addWidget(chooserPage(tr("Set:"), m_setBox, m_choosers));
    m_choosers->addWidget(chooserPage(tr("Group:"), m_groupBox, m_choosers));
    m_choosers->addWidget(chooserPage(tr("Tags:"), m_tagBox, m_choosers));
    m_choosers->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chooserRow->addWidget(m_choosers, 1);
    m_fetch = new QPushButton(tr("Fetch"), this);
    chooserRow->addWidget(m_fetch);
    layout->addLayout(chooserRow);

    m_photoView = new MUPhotoView(this);
    m_photoView->setShowCaptions(true);
    m_photoView->setPhotoSize(120);
    m_photoView->setPhotoHorizontalSpacing(20);
    m_photoView->setPhotoVerticalSpacing(20);
    layout->addWidget(m_photoView, 1);

    auto* pageRow = new QHBoxLayout;
    m_previous = new QPushButton(tr("Previous"), this);
    m_next = new QPushButton(tr("Next"), this);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumWidth(48);
    m_busy->setMaximumHeight(10);
    // Hidden or shown, it keeps its place, so the status line does not move.
    QSizePolicy keep = m_busy->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_busy->setSizePolicy(keep);
    m_busy->hide();
    m_pageBox = new QLabel(this);
    m_pageBox->setTextFormat(Qt::PlainText);
    m_pageBox->setMinimumWidth(120);
    m_pageBox->setWordWrap(true);
    m_pageBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    pageRow->addWidget(m_previous);
    pageRow->addWidget(m_next);
    pageRow->addWidget(m_busy);
    pageRow->addWidget(m_pageBox, 1);
    layout->addLayout(pageRow);
    // The sheet's own buttons on a row of their own, as a dialog's.
    auto* buttonRow = new QHBoxLayout;
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_insert = new QPushButton(tr("Insert"), this);
    m_insert->setDefault(true);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_cancel);
    buttonRow->addWidget(m_insert);
    layout->addLayout(buttonRow);
}

QToolButton* FlickrDownView::segmentButton(int segment) const
{
    return static_cast<QToolButton*>(m_segments->button(segment));
}

QSize FlickrDownView::sizeHint() const
{
    return m_preferred.isValid() ? m_preferred : QSize(560, 460);
}

void FlickrDownView::hideEvent(QHideEvent* event)
{
    // The host takes the view away before it says the sheet was closed.
    m_preferred = size();
    QWidget::hideEvent(event);
}
