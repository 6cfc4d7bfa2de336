// A modal dialog opened from a button: after it closes, the button is drawn as hovered
// only while the pointer is on it.
#include "shell/modal.h"

#include <QCursor>
#include <QDialog>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ModalDialog, TheButtonThatOpenedItIsNoLongerHoveredOnceThePointerHasLeft)
{
    QWidget window;
    auto *bar = new QToolBar(&window);
    QAction *open = bar->addAction(QStringLiteral("Open"));
    (new QVBoxLayout(&window))->addWidget(bar);
    window.move(200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(open));
    ASSERT_NE(button, nullptr);

    // The pointer was on the button when it was pressed and is elsewhere when the dialog
    // closes (the dialog's own button was clicked).
    button->setAttribute(Qt::WA_UnderMouse, true);
    QCursor::setPos(0, 0);
    const TModalRunner previous = setModalRunner([](QDialog &d) {
        d.accept();
        return int(QDialog::Accepted);
    });
    QDialog dialog(&window);
    EXPECT_EQ(execModal(dialog), int(QDialog::Accepted));
    EXPECT_FALSE(button->underMouse());

    // A button the pointer still rests on stays hovered.
    button->setAttribute(Qt::WA_UnderMouse, true);
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    execModal(dialog);
    EXPECT_TRUE(button->underMouse());
    setModalRunner(previous);
}
