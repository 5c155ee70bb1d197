#include "host/ui/list_window_dock.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

namespace host {

namespace {
constexpr int kWidthMask = 0xFFFF; // the rest of a width holds CHCOL_ flags
constexpr int kIconSize = 16;
constexpr int kCellPadding = 12; // pixels around a cell's text
} // namespace

ListWindowDock::ListWindowDock(ListWindow &window, const QIcon &icon, QWidget *parent)
    : QDockWidget(QString::fromUtf8(window.chooser->title ? window.chooser->title : ""), parent),
      window_(window), model_(window.chooser), view_(new QTableView) {
    setObjectName(QStringLiteral("list:") + QString::fromStdString(window.id));
    view_->setModel(&model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const chooser_multi_t &c = *window.chooser;
    int charWidth = view_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int col = 0; c.widths && col < c.columns; ++col)
        view_->setColumnWidth(col, (c.widths[col] & kWidthMask) * charWidth + kCellPadding);
    connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex &) { enter(); });
    view_->viewport()->installEventFilter(this);
    setWidget(view_);
    setTitleBarWidget(makeTitleBar());
    setIcon(icon);
}

QWidget *ListWindowDock::makeTitleBar() {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->setSpacing(6);
    iconLabel_ = new QLabel;
    iconLabel_->setFixedSize(kIconSize, kIconSize);
    auto *title = new QLabel(windowTitle());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *close = new QToolButton;
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(tr("Close"));
    connect(close, &QToolButton::clicked, this, &QDockWidget::close);
    layout->addWidget(iconLabel_);
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(close);
    return bar;
}

void ListWindowDock::setIcon(const QIcon &icon) {
    setWindowIcon(icon);
    iconLabel_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize));
    iconLabel_->setVisible(!icon.isNull());
}

void ListWindowDock::refresh() {
    sizevec_t selected = selection();
    model_.refresh();
    for (size_t row : selected)
        if (row < size_t(model_.rowCount()))
            view_->selectionModel()->select(model_.index(int(row), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

sizevec_t ListWindowDock::selection() const {
    std::vector<int> rows;
    for (const QModelIndex &index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty() && view_->currentIndex().isValid())
        rows.push_back(view_->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    sizevec_t out;
    for (int row : rows)
        out.push_back(size_t(row));
    return out;
}

void ListWindowDock::enter() {
    chooser_multi_t *c = model_.chooser();
    if (!c)
        return;
    sizevec_t selected = selection();
    chooser_base_t::cbres_t result = chooser_base_t::NOTHING_CHANGED;
    try {
        result = c->enter(&selected);
    } catch (...) {
        // A fault of the chooser must not unwind through Qt's event handling.
    }
    if (result != chooser_base_t::NOTHING_CHANGED)
        refresh();
}

bool ListWindowDock::eventFilter(QObject *watched, QEvent *event) {
    if (watched == view_->viewport() && event->type() == QEvent::Paint && model_.countChanged()) {
        refresh(); // the view paints again, with the rows the chooser has now
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void ListWindowDock::closeEvent(QCloseEvent *event) {
    event->accept();
    if (onClose && model_.chooser()) // a detached window is closed already
        onClose(*this);
}

} // namespace host
