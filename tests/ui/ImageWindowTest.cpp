// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/ImageWindow.h"

#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(ImageWindowTest, IsAWindowOfItsOwnOverItsParentNotModal) {
    QWidget owner;
    CImageWindow window(&owner);
    EXPECT_EQ(window.windowTitle().toStdString(), "Image");
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.parentWidget(), &owner);
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
}

TEST(ImageWindowTest, ListsTheDifferencesHighlightsThemAndAClickGoesThere) {
    QWidget owner;
    CImageWindow window(&owner);
    std::vector<uint8_t> bytes(4096, 0xFF);
    window.View().SetBytes(bytes, std::vector<bool>(bytes.size(), true));
    window.resize(std::max(900, window.sizeHint().width()), 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.SetDifferences({{0x0010, 0x5A, 0x00}, {0x0C40, 0xFF, 0x12}});
    QTreeWidget& list = window.DifferenceList();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    const QTreeWidgetItem* second = list.topLevelItem(1);
    EXPECT_EQ(second->text(0).toStdString(), "0x0C40");
    EXPECT_EQ(second->text(1).toStdString(), "FF");
    EXPECT_EQ(second->text(2).toStdString(), "12");
    EXPECT_EQ(window.StatusText().toStdString(), "2 differences between the chip and the image.");
    EXPECT_EQ(window.View().Cursor(), 0) << "filling the list moves nothing";

    const QRect row = list.visualItemRect(second);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
    CHexView& view = window.View();
    EXPECT_EQ(view.Cursor(), 0xC40);
    const QRect cell = view.CellRect(0xC40, false);
    ASSERT_FALSE(cell.isEmpty()) << "the difference is in sight";
    // The other difference is drawn red where it is in sight.
    view.GoTo(0x10);
    const QImage image = view.viewport()->grab().toImage();
    ASSERT_TRUE(image.rect().contains(view.CellRect(0x10, true))) << "0x10 is in sight";
    const QColor red = image.pixelColor(view.CellRect(0x10, true).topLeft() + QPoint(1, 1));
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.green(), 100);

    window.SetDifferences({});
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_TRUE(window.StatusText().isEmpty());
    const QImage cleared = view.viewport()->grab().toImage();
    EXPECT_EQ(cleared.pixelColor(view.CellRect(0x10, true).topLeft() + QPoint(1, 1)),
              view.palette().color(QPalette::Base));
}

TEST(ImageWindowTest, CompareWithChipComesFromTheButtonTheMenuAndF5) {
    QWidget owner;
    CImageWindow window(&owner);
    std::vector<uint8_t> bytes(256, 0xFF);
    window.View().SetBytes(bytes, {});
    QSignalSpy compare(&window, &CImageWindow::CompareRequested);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("compare")), Qt::LeftButton);
    EXPECT_EQ(compare.count(), 1);
    QAction* item = nullptr;
    for (QAction* menu : window.findChild<QMenuBar*>()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == QStringLiteral("&Compare with Chip")) {
                item = action;
            }
        }
    }
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(compare.count(), 2);
    window.View().setFocus();
    QTest::keyClick(&window.View(), Qt::Key_F5);
    EXPECT_EQ(compare.count(), 3);

    // Tab goes between the view's columns; Ctrl+Tab leaves the view.
    QTest::keyClick(&window.View(), Qt::Key_Tab);
    EXPECT_TRUE(window.View().InAsciiColumn());
    EXPECT_TRUE(window.View().hasFocus());
    QTest::keyClick(&window.View(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(window.View().hasFocus());
}

} // namespace
