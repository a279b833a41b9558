#pragma once

// The navigation bar: collapsible groups of items stacked from the top. At most one group is open
// at a time; opening a group closes the one that was open; all start closed. Without a mouse:
// Tab reaches the captions and the open group's items in the order shown, the arrow keys move
// between them (Right opens a group, Left closes it), Enter and Space press.

#include <QAction>
#include <QPushButton>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace brenvik {

// A group's caption; screen readers hear whether its group is expanded.
class NavigationGroupButton : public QPushButton {
    Q_OBJECT
public:
    NavigationGroupButton(const QString& caption, QWidget* parent);
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

private:
    bool expanded_ = false;
};

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    int addGroup(const QString& caption);
    // The item's action is triggered when the user clicks it.
    QAction* addItem(int group, const QIcon& icon, const QString& caption);

    int openGroup() const { return openGroup_; } // -1 when all are closed
    void setOpenGroup(int group);
    QPushButton* groupButton(int group) const { return groups_.at(group).header; }
    QWidget* itemWidget(QAction* item) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Group {
        NavigationGroupButton* header;
        QWidget* items;
        QVBoxLayout* itemLayout;
        std::vector<std::pair<QAction*, QWidget*>> entries;
    };
    void toggleGroup(int group);
    int groupOfHeader(const QObject* control) const;
    int groupOfItem(const QObject* control) const;
    // The captions and the open group's items, top to bottom.
    std::vector<QAbstractButton*> shownControls() const;
    bool handleKey(QAbstractButton* control, int key);

    QVBoxLayout* layout_;
    std::vector<Group> groups_;
    int openGroup_ = -1;
};

} // namespace brenvik
