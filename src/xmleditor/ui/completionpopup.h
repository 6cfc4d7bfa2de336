#pragma once
// The source editor's completion list: entries drawn from their markup (an image, columns,
// bold runs), limited to those whose inserted text starts with what was typed, each
// inserting another text than it shows. It never takes the focus: the editor keeps typing
// and asks the list to move, filter and complete.
#include <QFrame>
#include <QPixmap>
#include <QStringList>

#include <optional>

class QListWidget;

class TCompletionPopup : public QFrame {
    Q_OBJECT
public:
    explicit TCompletionPopup(QWidget *parent = nullptr);

    // Replaces the entries; columnWidths are the widest texts of the three columns.
    void setEntries(const QStringList &shown, const QStringList &inserted,
                    const QStringList &columnWidths);
    // Shows only the entries whose inserted text starts with typed (letter case ignored)
    // and selects the first of them; returns how many are shown.
    int setFilter(const QString &typed);
    int visibleCount() const;
    QStringList visibleShown() const;
    QStringList visibleInserted() const;
    // The selected entry's inserted text; none when nothing is shown.
    std::optional<QString> currentInserted() const;
    void moveSelection(int rows);
    // Places the list with its top left corner at the screen point and shows it.
    void popUp(const QPoint &topLeft);

    // The image the markup draws for an image number.
    static QPixmap image(int id);
    static constexpr int kItemHeight = 16;
    static constexpr int kLines = 8;

signals:
    // An entry was double-clicked.
    void chosen();

private:
    QStringList visibleData(int role) const;

    QListWidget *m_list;
    QStringList m_widths;
};
