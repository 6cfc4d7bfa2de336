#pragma once
// TCommonWorkSpaceData: what every debugger workspace shares, made once by the program
// body: the gutter, list and tree pictures (EditorPics, 11 by 14), the tool-bar and page
// pictures (ToolBarPics, 24 by 24) and the XML and HTML highlighters. While it lives, no
// HTML view of the application offers a context menu.
#include <QList>
#include <QObject>
#include <QPixmap>

class QsciLexerHTML;
class QsciLexerXML;

class TCommonWorkSpaceData : public QObject {
    Q_OBJECT
public:
    explicit TCommonWorkSpaceData(QObject *parent = nullptr);
    ~TCommonWorkSpaceData() override;

    // The instance the workspaces use; one is made on first use when the program made none.
    static TCommonWorkSpaceData &instance();

    QList<QPixmap> EditorPics;
    QList<QPixmap> ToolBarPics;
    QsciLexerXML *SynXMLSyn;
    QsciLexerHTML *SynHTMLSyn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The picture indexes of EditorPics.
enum TEditorPicture {
    PicBreakable = 0,
    PicErrorLine = 1,
    PicBreakpoint = 3,
    PicBreakpointNotBreakable = 4,
    PicBreakpointStale = 6,
    PicCurrentLine = 7,
    PicErrorItem = 8,
    PicMessageItem = 9,
    PicExpanded = 10,
    PicCollapsed = 11,
};
// The picture of a line state (mark table); -1 for state 5, which has none.
int LineStatePicture(int state);
