#pragma once
// The breakpoints set in a workspace, as its "Breakpoints list " page shows them: one item
// per breakpoint, captioned "name [line]" and sorted by caption, with the picture of its
// line's state. The items follow the inserted and deleted lines of their document while it
// is the current tab.
#include <QListWidget>

// The item data role that holds an item's picture index of EditorPics.
inline constexpr int ListPictureRole = Qt::UserRole + 3;

// The data of one breakpoint item.
struct TBreakPointDetails {
    int tabIndex = 0;
    int line = 0; // 1-based
    QString documentName;
    // "%s [%.3d]": "style.xsl [007]", "style.xsl [1234]".
    QString Caption() const;
};

class TBreakpointList : public QListWidget {
    Q_OBJECT
public:
    explicit TBreakpointList(QWidget *parent = nullptr);

    // Removes the item of the tab and line, or adds one with the picture.
    void ToggleBreakpointItem(int tabIndex, const QString &documentName, int line, int picture);
    // Items of the tab on line firstLine or later move down by count.
    void LinesInserted(int tabIndex, int firstLine, int count);
    // Items of the tab on lines firstLine..firstLine+count-1 go; later ones move up.
    void LinesDeleted(int tabIndex, int firstLine, int count);
    // Every item of the tab takes the picture its line's state gives.
    template <class PictureOfLine>
    void SetTabPictures(int tabIndex, PictureOfLine pictureOfLine)
    {
        for (int i = 0; i < count(); ++i)
            if (Details(item(i)).tabIndex == tabIndex)
                SetPicture(item(i), pictureOfLine(Details(item(i)).line));
    }
    // Every item takes the picture.
    void SetAllPictures(int picture);

    static TBreakPointDetails Details(const QListWidgetItem *item);
    static int Picture(const QListWidgetItem *item);
    static void SetPicture(QListWidgetItem *item, int picture);

private:
    QList<QListWidgetItem *> items() const;
    void setDetails(QListWidgetItem *item, const TBreakPointDetails &details);
};

// The items of the error list and the breakpoint list are drawn alike: the window or
// highlight colour, the caption 20 pixels in, the picture at x 4, centred.
class TPictureListDelegate;
void UsePictureListDrawing(QListWidget &list);
