#pragma once

#include <QTreeWidget>

#include <optional>
#include <utility>

// A tree of topics as the screens were designed with: one column, no header, lines between
// nodes and at the roots, no expand buttons, read only, single selection.
// - OnClick follows a left press and release in the tree, wherever in it, the way the platform
//   reported a click: the press has already moved the selection, so a handler reads Selected().
//   The second press of a double click gives no click. Only the left button selects.
// - With AutoExpand, selecting a node expands it and collapses the branch of the node selected
//   before (unless that branch holds the new node); with no buttons shown, selection is the
//   user's way to open a branch.
// - With HideSelection the selected node is not marked while the tree lacks the focus.
class TTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TTreeView(QWidget *parent = nullptr);

    // Adds a node with `text` under `parent` (a root for null) as its last child.
    QTreeWidgetItem *AddChild(QTreeWidgetItem *parent, const QString &text);

    // The selected node, or null.
    QTreeWidgetItem *Selected() const;
    void setSelected(QTreeWidgetItem *node);

    // A node's position in a walk of the whole tree, each node before its children, whether
    // or not its branch is expanded; -1 for null.
    int AbsoluteIndex(const QTreeWidgetItem *node) const;
    QTreeWidgetItem *NodeAt(int absoluteIndex) const;
    int NodeCount() const;

    bool AutoExpand() const { return m_autoExpand; }
    void setAutoExpand(bool on) { m_autoExpand = on; }
    bool RowSelect() const { return m_rowSelect; }
    void setRowSelect(bool on);
    // Lines between nodes and at the roots; on by default. Full-row selection only shows
    // without them, as on the platform the screens were designed for.
    bool ShowLines() const { return m_showLines; }
    void setShowLines(bool on);
    bool HideSelection() const { return m_hideSelection; }
    void setHideSelection(bool on);
    QColor Color() const;
    void setColor(const QColor &color);
    QColor FontColor() const;
    void setFontColor(const QColor &color);

signals:
    void OnClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    void selectionMoved(QTreeWidgetItem *current, QTreeWidgetItem *previous);

    bool m_autoExpand = false;
    bool m_rowSelect = false;
    bool m_showLines = true;
    bool m_hideSelection = true;
    bool m_clickPending = false;
    bool m_inDoubleClick = false;
    bool m_inPress = false;
    std::optional<std::pair<QTreeWidgetItem *, QTreeWidgetItem *>> m_pendingExpand; // current, previous
};
