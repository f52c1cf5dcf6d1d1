#include "ttreeview.h"

#include "platformlook.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws a node as the platform's tree did: its text, with the selection marked behind the text
// only (or the whole row with full-row selection), and no mark at all while the tree lacks the
// focus when it hides its selection.
class NodeDelegate final : public QStyledItemDelegate
{
public:
    explicit NodeDelegate(TTreeView *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(option.font);
        QRect textBox(option.rect.left(), option.rect.top(), metrics.horizontalAdvance(text) + 4,
                      option.rect.height());
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = m_tree->hasFocus();
        QColor textColour = m_tree->FontColor();
        if (selected && (focused || !m_tree->HideSelection())) {
            const QRect mark = (m_tree->RowSelect() && !m_tree->ShowLines())
                                   ? QRect(option.rect.left(), option.rect.top(),
                                           m_tree->viewport()->width() - option.rect.left(), option.rect.height())
                                   : textBox;
            painter->fillRect(mark, focused ? SystemColour::Highlight() : SystemColour::BtnFace());
            textColour = focused ? SystemColour::HighlightText() : SystemColour::WindowText();
        }
        painter->save();
        painter->setFont(option.font);
        painter->setPen(textColour);
        painter->drawText(textBox.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(option.font);
        return {metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4, metrics.height() + 3};
    }

private:
    TTreeView *m_tree;
};

void dottedLine(QPainter *painter, QPoint from, QPoint to)
{
    // One pixel on, one off, as the platform drew tree lines; dots keep their phase from the
    // view's origin so segments of neighbouring rows line up.
    if (from.x() == to.x()) {
        for (int y = std::min(from.y(), to.y()); y <= std::max(from.y(), to.y()); ++y) {
            if (((from.x() + y) & 1) == 0)
                painter->drawPoint(from.x(), y);
        }
    } else {
        for (int x = std::min(from.x(), to.x()); x <= std::max(from.x(), to.x()); ++x) {
            if (((x + from.y()) & 1) == 0)
                painter->drawPoint(x, from.y());
        }
    }
}

} // namespace

TTreeView::TTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Branches open only through selection; neither a click beside a node nor a double click
    // toggles them.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAnimated(false);
    setIndentation(19);
    setItemDelegate(new NodeDelegate(this));
    setColor(SystemColour::Window());
    setFontColor(SystemColour::WindowText());
    connect(this, &QTreeWidget::currentItemChanged, this, &TTreeView::selectionMoved);
}

QTreeWidgetItem *TTreeView::AddChild(QTreeWidgetItem *parent, const QString &text)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

QTreeWidgetItem *TTreeView::Selected() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TTreeView::setSelected(QTreeWidgetItem *node)
{
    setCurrentItem(node);
}

namespace {
int countNodes(const QTreeWidgetItem *node)
{
    int count = 1;
    for (int i = 0; i < node->childCount(); ++i)
        count += countNodes(node->child(i));
    return count;
}
} // namespace

int TTreeView::AbsoluteIndex(const QTreeWidgetItem *node) const
{
    if (!node)
        return -1;
    // Everything before the node in the walk: for the node and each of its ancestors, the whole
    // branches of its earlier siblings, plus one for each ancestor itself.
    int index = 0;
    for (const QTreeWidgetItem *at = node; at; at = at->parent()) {
        const QTreeWidgetItem *parent = at->parent();
        const int position = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem *>(at))
                                    : indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(at));
        for (int i = 0; i < position; ++i)
            index += countNodes(parent ? parent->child(i) : topLevelItem(i));
        if (parent)
            ++index;
    }
    return index;
}

QTreeWidgetItem *TTreeView::NodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0)
        return nullptr;
    int remaining = absoluteIndex;
    QTreeWidgetItem *parent = nullptr;
    int count = topLevelItemCount();
    int i = 0;
    while (i < count) {
        QTreeWidgetItem *node = parent ? parent->child(i) : topLevelItem(i);
        const int size = countNodes(node);
        if (remaining < size) {
            if (remaining == 0)
                return node;
            --remaining;
            parent = node;
            count = node->childCount();
            i = 0;
            continue;
        }
        remaining -= size;
        ++i;
    }
    return nullptr;
}

int TTreeView::NodeCount() const
{
    int count = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        count += countNodes(topLevelItem(i));
    return count;
}

void TTreeView::setRowSelect(bool on)
{
    m_rowSelect = on;
    viewport()->update();
}

void TTreeView::setShowLines(bool on)
{
    m_showLines = on;
    viewport()->update();
}

void TTreeView::setHideSelection(bool on)
{
    m_hideSelection = on;
    viewport()->update();
}

QColor TTreeView::Color() const
{
    return palette().color(QPalette::Base);
}

void TTreeView::setColor(const QColor &color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, color);
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

QColor TTreeView::FontColor() const
{
    return palette().color(QPalette::Text);
}

void TTreeView::setFontColor(const QColor &color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void TTreeView::mousePressEvent(QMouseEvent *event)
{
    // Only the left button selects; the others leave the tree as it is.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    if (!m_inDoubleClick)
        m_clickPending = true;
    // A press beside every node is still a click in the tree, but keeps the selection.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    // The view finishes its own selection from the rows as they were at the press; branches
    // open and close only once it is done.
    m_inPress = true;
    QTreeWidget::mousePressEvent(event);
    m_inPress = false;
    if (m_pendingExpand) {
        const auto [current, previous] = *m_pendingExpand;
        m_pendingExpand.reset();
        if (current && current == currentItem())
            selectionMoved(current, previous);
    }
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_clickPending = false;
    // The view may treat the second press as a fresh one; that must not become a click.
    m_inDoubleClick = true;
    QTreeWidget::mouseDoubleClickEvent(event);
    m_inDoubleClick = false;
}

void TTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const bool click = m_clickPending && viewport()->rect().contains(event->position().toPoint());
    m_clickPending = false;
    if (click)
        emit OnClick();
}

void TTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // A held button does not drag the selection along; it stays where the press put it.
    if (event->buttons() != Qt::NoButton)
        return;
    QTreeWidget::mouseMoveEvent(event);
}

void TTreeView::selectionMoved(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (!m_autoExpand || !current)
        return;
    if (m_inPress) {
        // Keep the first "previous" of the press: that branch is the one to close.
        m_pendingExpand = {current, m_pendingExpand ? m_pendingExpand->second : previous};
        return;
    }
    // Close the previous node and those of its ancestors that do not lead to the new one.
    for (QTreeWidgetItem *node = previous; node; node = node->parent()) {
        bool leadsToCurrent = false;
        for (QTreeWidgetItem *at = current; at; at = at->parent()) {
            if (at == node) {
                leadsToCurrent = true;
                break;
            }
        }
        if (!leadsToCurrent)
            node->setExpanded(false);
    }
    if (current->childCount() > 0)
        current->setExpanded(true);
}

void TTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    painter->fillRect(rect, Color());
    if (!m_showLines)
        return;
    QTreeWidgetItem *node = itemFromIndex(index);
    if (!node)
        return;
    auto nextSibling = [this](const QTreeWidgetItem *at) {
        const QTreeWidgetItem *parent = at->parent();
        const int position = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem *>(at))
                                    : indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(at));
        const int count = parent ? parent->childCount() : topLevelItemCount();
        return position + 1 < count;
    };
    auto previousSibling = [this](const QTreeWidgetItem *at) {
        const QTreeWidgetItem *parent = at->parent();
        const int position = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem *>(at))
                                    : indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(at));
        return position > 0;
    };

    const int indent = indentation();
    // The node's own column is the last one of the branch area; its ancestors' columns lie to
    // the left, one per level.
    int column = rect.width() / indent - 1;
    const int middle = rect.top() + rect.height() / 2;
    painter->save();
    painter->setPen(QColor(0x80, 0x80, 0x80));
    {
        const int x = rect.left() + column * indent + indent / 2;
        dottedLine(painter, {x, middle}, {rect.left() + (column + 1) * indent - 2, middle});
        if (node->parent() || previousSibling(node))
            dottedLine(painter, {x, rect.top()}, {x, middle});
        if (nextSibling(node))
            dottedLine(painter, {x, middle}, {x, rect.bottom()});
    }
    for (const QTreeWidgetItem *ancestor = node->parent(); ancestor && column > 0; ancestor = ancestor->parent()) {
        --column;
        if (nextSibling(ancestor)) {
            const int x = rect.left() + column * indent + indent / 2;
            dottedLine(painter, {x, rect.top()}, {x, rect.bottom()});
        }
    }
    painter->restore();
}
