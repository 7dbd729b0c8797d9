/*
 * Checks the behaviour of ColumnListBox, a list widget whose item data changes at once while its
 * displayed rows are rebuilt only when the outermost update bracket closes. The helpers in the
 * anonymous namespace build boxes with a fixed palette, show them, and read selection and text
 * back from the displayed rows. Each slot creates its own box, so the slots share only the colour
 * constants. The painting, mouse and tooltip slots call showBox before grabbing pixels or sending
 * events, because those need an exposed window. Data-driven slots take their rows from the
 * matching _data slot, which QTest runs first.
 */
#include "harness/TestMain.h"
#include "widgets/ColumnListBox.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <stdexcept>

namespace {

// Each colour is distinct, so a grabbed pixel shows whether background, selection, an item picture
// or one of the two marks was painted there.
const QColor BaseColour(255, 255, 255);
const QColor HighlightColour(0, 0, 200);
const QColor PictureColour(255, 0, 255);
const QColor MarkColour(0, 160, 0);
const QColor OtherMarkColour(230, 140, 0);

// A box with fixed colours in every colour group, so that painted pixels can be compared whether
// or not the test window is active.
std::unique_ptr<ColumnListBox> makeBox(const QStringList &texts = {})
{
    auto box = std::make_unique<ColumnListBox>();
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, BaseColour);
    palette.setColor(QPalette::Highlight, HighlightColour);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    box->setPalette(palette);
    // This size leaves room for several rows below the items and a 60-pixel image column plus
    // text, which the click, drag and tooltip slots measure against.
    box->resize(220, 200);
    // Image value 0 and no key or mark, so key() reads -1 and markValue() reads -1 for these
    // items.
    for (const QString &text : texts)
        box->addItem(0, text);
    return box;
}

// Mouse events and grab() need a mapped window. A failing QVERIFY returns only from this helper,
// so the calling slot still goes on.
void showBox(ColumnListBox &box)
{
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
}

// This scans displayed rows, not items, so inside a bracket it reports the selection over the old
// display.
QList<int> selectedRows(const ColumnListBox &box)
{
    QList<int> rows;
    for (int i = 0; i < box.displayedCount(); ++i) {
        if (box.isSelected(i))
            rows.append(i);
    }
    return rows;
}

// This reads the display side, which lags behind the items while a bracket is open.
QStringList displayedTexts(const ColumnListBox &box)
{
    QStringList texts;
    for (int i = 0; i < box.displayedCount(); ++i)
        texts.append(box.displayedText(i));
    return texts;
}

// A single-colour pixmap lets painted bounds be found by comparing pixel colours.
QPixmap solidPixmap(int width, int height, const QColor &colour)
{
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

// QTest runs each private slot as one test. A slot ending in _data supplies the rows for the slot
// of the same name.
class TestColumnListBox : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty();
    void changesOutsideBracketShowAtOnce();
    void clearOutsideBracketRebuilds();
    void nestedBracketShowsChangesWhenOutermostCloses();
    void closingBracketClearsSelectionAndKeepsFocus();
    void focusMovesToLastRowWhenListShrinks();
    void rebuildKeepsScrollPosition();
    void selectionInsideBracketWorksOnDisplayedRows();
    void itemIndexSetInsideBracketAppliesToRebuiltRows();
    void unmatchedEndUpdateDoesNothing();
    void bracketGuardClosesOnEveryWayOut();
    void selectionReadAndSet();
    void indexOf_data();
    void indexOf();
    void indexOfFollowsClearAndFrozenAdds();
    void outOfRangeIndexesAreTolerated();
    void keysStayWithTheirItems();
    void rowsPutInAndTakenOutInPlace();
    void mouseClicksSelectAndEmitClicked();
    void dragSelectsRange();
    void dragBeyondTheEdgeScrollsAndExtends();
    void clicksOutsideItemsAndOtherButtonsChangeNothing();
    void keyboardSelectionEmitsClicked_data();
    void keyboardSelectionEmitsClicked();
    void typingDoesNotSearch();
    void programmaticChangesDoNotEmitClicked();
    void pictureDrawnInsideImageColumn();
    void textColumnWidthLimitsText();
    void selectedRowsUseSelectionColours();
    void itemHeightIsConfigurable();
    void toolTipOfTheBoxCoversTheRows();
    void marksFollowTheBracketLikeImageValues();
    void markDrawnAtTheRightOfTheImageColumn();
    void markToolTipOverTheMarkOnly_data();
    void markToolTipOverTheMarkOnly();
    void hundredThousandItems();
};

void TestColumnListBox::startsEmpty()
{
    auto box = makeBox();
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->displayedCount(), 0);
    // -1 means no focus row.
    QCOMPARE(box->itemIndex(), -1);
    QCOMPARE(box->selectedCount(), 0);
    // rebuildCount counts full rebuilds of the display. The slots below compare it to tell
    // rebuilds from row-by-row updates.
    QCOMPARE(box->rebuildCount(), 0);
    QVERIFY(!box->isUpdating());
}

void TestColumnListBox::changesOutsideBracketShowAtOnce()
{
    auto box = makeBox({"alpha", "Beta"});
    QCOMPARE(displayedTexts(*box), QStringList({"alpha", "Beta"}));

    // The selection is made before the add to show that an incremental add keeps it.
    box->setSelected(1, true);
    box->addItem(3, "gamma");
    QCOMPARE(box->count(), 3);
    QCOMPARE(displayedTexts(*box), QStringList({"alpha", "Beta", "gamma"}));
    // The first argument of addItem is the image value, so "gamma" shows 3.
    QCOMPARE(box->displayedImageValue(2), 3);

    box->setImageValue(0, 7);
    QCOMPARE(box->imageValue(0), 7);
    QCOMPARE(box->displayedImageValue(0), 7);

    // Incremental changes neither rebuild nor lose the selection.
    QCOMPARE(box->rebuildCount(), 0);
    QCOMPARE(selectedRows(*box), QList<int>({1}));
}

// clear() outside a bracket is the one call here that rebuilds without a bracket: rebuildCount
// goes from 0 to 1 and the selection is gone.
void TestColumnListBox::clearOutsideBracketRebuilds()
{
    auto box = makeBox({"alpha", "Beta"});
    box->setSelected(0, true);
    box->clear();
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->displayedCount(), 0);
    QCOMPARE(box->selectedCount(), 0);
    QCOMPARE(box->rebuildCount(), 1);
}

void TestColumnListBox::nestedBracketShowsChangesWhenOutermostCloses()
{
    auto box = makeBox({"alpha", "Beta", "gamma"});
    showBox(*box);
    box->setSelected(1, true);

    box->beginUpdate();
    // Brackets nest by depth: two begins need two ends before the display changes.
    box->beginUpdate();
    QVERIFY(box->isUpdating());
    box->clear();
    box->addItem(0, "delta");
    box->addItem(2, "epsilon");
    box->setImageValue(0, 5);
    box->endUpdate(); // inner: nothing shows yet

    // With one bracket still open, the display keeps the three old rows and the old selection,
    // while count(), text() and imageValue() already read the new items.
    QVERIFY(box->isUpdating());
    QCOMPARE(box->rebuildCount(), 0);
    QCOMPARE(displayedTexts(*box), QStringList({"alpha", "Beta", "gamma"}));
    QCOMPARE(box->displayedImageValue(0), 0);
    QCOMPARE(selectedRows(*box), QList<int>({1}));
    // The items themselves already hold the changes.
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->text(0), QString("delta"));
    QCOMPARE(box->imageValue(0), 5);

    box->endUpdate(); // outer: one rebuild, nothing selected
    QVERIFY(!box->isUpdating());
    QCOMPARE(box->rebuildCount(), 1);
    QCOMPARE(displayedTexts(*box), QStringList({"delta", "epsilon"}));
    QCOMPARE(box->displayedImageValue(0), 5);
    // "epsilon" was added with image value 2.
    QCOMPARE(box->displayedImageValue(1), 2);
    QCOMPARE(box->selectedCount(), 0);
}

void TestColumnListBox::closingBracketClearsSelectionAndKeepsFocus()
{
    auto box = makeBox({"a", "b", "c", "d", "e"});
    showBox(*box);
    box->setSelected(0, true);
    box->setSelected(2, true);
    box->setSelected(4, true);
    // Only focus is set here. Row 3 is not selected.
    box->setItemIndex(3);

    box->beginUpdate();
    box->setImageValue(1, 4);
    box->endUpdate();

    // The rebuild drops all three selected rows, but focus row 3 survives because the list still
    // has five rows.
    QCOMPARE(box->selectedCount(), 0);
    QCOMPARE(selectedRows(*box), QList<int>());
    QCOMPARE(box->itemIndex(), 3);
    QCOMPARE(box->displayedImageValue(1), 4);

    // Even an empty bracket rebuilds and drops the selection.
    box->selectAll();
    box->beginUpdate();
    box->endUpdate();
    QCOMPARE(box->selectedCount(), 0);
    // Two rebuilds: the earlier bracket and this empty one.
    QCOMPARE(box->rebuildCount(), 2);
}

// Focus on row 4 of five. The rebuild leaves two rows, so focus is clamped to the last row, 1. An
// empty list gives -1.
void TestColumnListBox::focusMovesToLastRowWhenListShrinks()
{
    auto box = makeBox({"a", "b", "c", "d", "e"});
    box->setItemIndex(4);
    box->beginUpdate();
    box->clear();
    box->addItem(0, "x");
    box->addItem(0, "y");
    box->endUpdate();
    QCOMPARE(box->itemIndex(), 1);

    box->beginUpdate();
    box->clear();
    box->endUpdate();
    QCOMPARE(box->itemIndex(), -1);
}

void TestColumnListBox::rebuildKeepsScrollPosition()
{
    auto box = makeBox();
    // A thousand rows is far more than the viewport shows, so row 500 can only be visible after
    // scrolling.
    for (int i = 0; i < 1000; ++i)
        box->addItem(0, QString::number(i));
    showBox(*box);
    box->setItemIndex(500);
    const QRect before = box->itemRect(500);
    QVERIFY(box->viewport()->rect().contains(before.center()));

    box->beginUpdate();
    box->setImageValue(500, 1);
    box->endUpdate();
    QCOMPARE(box->itemIndex(), 500);
    // An unchanged itemRect means the rebuild kept the scroll offset, not just the focus index.
    QCOMPARE(box->itemRect(500), before);

    // A focus row asked for inside the bracket is brought into view.
    box->beginUpdate();
    box->setItemIndex(0);
    box->endUpdate();
    QCOMPARE(box->itemIndex(), 0);
    QVERIFY(box->viewport()->rect().contains(box->itemRect(0).center()));
}

void TestColumnListBox::selectionInsideBracketWorksOnDisplayedRows()
{
    auto box = makeBox({"a", "b", "c"});
    box->beginUpdate();
    box->clear();
    box->addItem(0, "only");

    // Row 2 is still displayed, so it can be selected although the items now hold one entry.
    box->setSelected(2, true);
    QVERIFY(box->isSelected(2));
    QCOMPARE(box->selectedCount(), 1);
    box->selectAll();
    // selectAll counts the three displayed rows, not the single item.
    QCOMPARE(box->selectedCount(), 3);

    box->endUpdate();
    QCOMPARE(box->selectedCount(), 0);
    // After the rebuild the selection applies to the new rows.
    box->setSelected(0, true);
    QCOMPARE(selectedRows(*box), QList<int>({0}));
    box->setSelected(2, true); // no longer displayed
    // Row 2 no longer exists after the rebuild, so the count stays at 1.
    QCOMPARE(box->selectedCount(), 1);
}

void TestColumnListBox::itemIndexSetInsideBracketAppliesToRebuiltRows()
{
    auto box = makeBox();
    box->beginUpdate();
    box->addItem(0, "a");
    box->addItem(0, "b");
    box->addItem(0, "c");
    box->setItemIndex(2); // row 2 is not displayed yet
    QCOMPARE(box->itemIndex(), 2);
    box->endUpdate();
    // After the rebuild there are three rows, so the focus row asked for inside the bracket is
    // valid and kept.
    QCOMPARE(box->itemIndex(), 2);

    box->setItemIndex(0);
    QCOMPARE(box->itemIndex(), 0);
    box->setItemIndex(-1);
    QCOMPARE(box->itemIndex(), -1);
    box->setItemIndex(3); // past the end: no current item
    QCOMPARE(box->itemIndex(), -1);
    QCOMPARE(box->selectedCount(), 0); // the focus alone never selects
}

void TestColumnListBox::unmatchedEndUpdateDoesNothing()
{
    auto box = makeBox({"a"});
    box->setSelected(0, true);
    // An end without a begin does not rebuild and does not leave a negative depth. The bracket
    // below still needs only one begin and one end.
    box->endUpdate();
    QCOMPARE(box->rebuildCount(), 0);
    QVERIFY(box->isSelected(0));
    QVERIFY(!box->isUpdating());

    // The bracket still works afterwards.
    box->beginUpdate();
    box->addItem(0, "b");
    // Inside the bracket the new item is stored but not displayed.
    QCOMPARE(box->displayedCount(), 1);
    box->endUpdate();
    QCOMPARE(box->displayedCount(), 2);
}

// UpdateBracket begins an update when constructed and ends it when destroyed, so stack unwinding
// from the throw closes the outer bracket.
void TestColumnListBox::bracketGuardClosesOnEveryWayOut()
{
    auto box = makeBox({"a"});
    try {
        ColumnListBox::UpdateBracket outer(box.get());
        {
            ColumnListBox::UpdateBracket inner(box.get());
            box->addItem(0, "b");
        }
        QVERIFY(box->isUpdating());
        QCOMPARE(box->displayedCount(), 1);
        // Only the exception type matters. It leaves the try block with the outer guard still
        // open.
        throw std::runtime_error("key search failed");
    } catch (const std::runtime_error &) { }
    QVERIFY(!box->isUpdating());
    // Two guards were opened but only the outermost close rebuilds, so the count is 1.
    QCOMPARE(box->rebuildCount(), 1);
    QCOMPARE(displayedTexts(*box), QStringList({"a", "b"}));
}

void TestColumnListBox::selectionReadAndSet()
{
    auto box = makeBox({"a", "b", "c", "d"});
    QCOMPARE(box->selectedCount(), 0);
    box->setSelected(1, true);
    box->setSelected(3, true);
    // setSelected is idempotent: selecting a selected row, or deselecting an unselected one,
    // leaves the count unchanged.
    box->setSelected(3, true); // twice counts once
    QCOMPARE(selectedRows(*box), QList<int>({1, 3}));
    QCOMPARE(box->selectedCount(), 2);

    box->setSelected(1, false);
    box->setSelected(0, false); // already unselected
    QCOMPARE(selectedRows(*box), QList<int>({3}));
    QCOMPARE(box->selectedCount(), 1);

    box->selectAll();
    QCOMPARE(box->selectedCount(), 4);
    QCOMPARE(selectedRows(*box), QList<int>({0, 1, 2, 3}));

    box->clearSelection();
    QCOMPARE(box->selectedCount(), 0);
}

void TestColumnListBox::indexOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("exact") << "Beta" << 1;
    QTest::newRow("first item") << "alpha" << 0;
    QTest::newRow("other letter case") << "beta" << -1;
    QTest::newRow("upper case") << "ALPHA" << -1;
    QTest::newRow("prefix") << "Bet" << -1;
    QTest::newRow("trailing space") << "Beta " << -1;
    QTest::newRow("missing") << "delta" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("duplicate gives first") << "gamma" << 2;
    // Non-ASCII text is compared as QString. "Żółw" is the fifth item, index 4.
    QTest::newRow("non-ASCII") << QString::fromUtf8("Żółw") << 4;
}

void TestColumnListBox::indexOf()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // Every data row runs against these five texts. "gamma" stands at both 2 and 3.
    auto box = makeBox({"alpha", "Beta", "gamma", "gamma", QString::fromUtf8("Żółw")});
    QCOMPARE(box->indexOf(text), expected);
}

void TestColumnListBox::indexOfFollowsClearAndFrozenAdds()
{
    auto box = makeBox({"alpha", "Beta"});
    box->clear();
    // clear() also empties the lookup, so an old text is no longer found.
    QCOMPARE(box->indexOf("alpha"), -1);

    box->beginUpdate();
    box->addItem(0, "Beta");
    box->addItem(0, "alpha");
    // Lookups see the items at once, before the display is rebuilt.
    QCOMPARE(box->indexOf("alpha"), 1);
    QCOMPARE(box->indexOf("Beta"), 0);
    box->endUpdate();
    QCOMPARE(box->indexOf("alpha"), 1);
}

void TestColumnListBox::outOfRangeIndexesAreTolerated()
{
    auto box = makeBox({"a"});
    QCOMPARE(box->text(-1), QString());
    QCOMPARE(box->text(1), QString());
    QCOMPARE(box->imageValue(1), -1);
    QVERIFY(!box->isSelected(-1));
    QVERIFY(!box->isSelected(1));
    box->setImageValue(1, 3);
    box->setImageValue(-1, 3);
    box->setSelected(5, true);
    // Item 0 keeps value 0, which shows that the writes to indexes 1 and -1 did not land on a
    // neighbour.
    QCOMPARE(box->imageValue(0), 0);
    QCOMPARE(box->selectedCount(), 0);
    QCOMPARE(box->displayedText(1), QString());
    QCOMPARE(box->displayedImageValue(-1), -1);
    QVERIFY(box->itemRect(1).isEmpty());
    QCOMPARE(box->key(1), qint64(-1));
    QCOMPARE(box->key(-1), qint64(-1));
}

// The owner's number for an item is handed back as given, items with the same text included,
// inside a bracket as outside, and is gone with the items.
void TestColumnListBox::keysStayWithTheirItems()
{
    ColumnListBox box;
    // The third argument of addItem is the key. Both "same" items keep their own key, so keys are
    // not looked up by text.
    box.addItem(0, QStringLiteral("same"), 42);
    box.addItem(3, QStringLiteral("same"), 7);
    box.addItem(0, QStringLiteral("other"));
    {
        ColumnListBox::UpdateBracket bracket(&box);
        // 1 << 40 does not fit in 32 bits, so this checks that the full 64-bit key is stored.
        box.addItem(1, QStringLiteral("late"), qint64(1) << 40);
        // Inside the bracket the key of the new item is readable at once at index 3.
        QCOMPARE(box.key(3), qint64(1) << 40);
    }
    QCOMPARE(box.key(0), qint64(42));
    QCOMPARE(box.key(1), qint64(7));
    QCOMPARE(box.key(2), qint64(-1)); // none given
    QCOMPARE(box.key(3), qint64(1) << 40);
    // Changing the image value leaves the key alone.
    box.setImageValue(1, 5);
    QCOMPARE(box.key(1), qint64(7));
    box.clear();
    QCOMPARE(box.key(0), qint64(-1));
}

// An item put in or taken out before the end moves the rows after it, each keeping its selection,
// its key and the focus; the display follows row by row, without a rebuild. Inside a bracket only
// the items change until it closes.
void TestColumnListBox::rowsPutInAndTakenOutInPlace()
{
    auto box = makeBox({"a", "c", "d"});
    box->setSelected(1, true);
    box->setItemIndex(2);
    // Recorded as a baseline, so the check further down proves that inserts, removes and setText
    // never rebuild.
    const int rebuilds = box->rebuildCount();

    // insertItem(index, image, text, key, mark). Putting "b" at 1 shifts "c" from row 1 to 2 and
    // "d" from 2 to 3, with their selection and focus.
    box->insertItem(1, 4, QStringLiteral("b"), 20, 2);
    QCOMPARE(displayedTexts(*box), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(box->displayedImageValue(1), 4);
    QCOMPARE(box->displayedMarkValue(1), 2);
    QCOMPARE(box->key(1), qint64(20));
    QCOMPARE(selectedRows(*box), QList<int>{2}); // "c" stays selected
    QCOMPARE(box->itemIndex(), 3); // and the focus stays on "d"
    QCOMPARE(box->indexOf("d"), 3);

    // Index 4 equals count(), so this appends. Index 9 is past the end and is ignored.
    box->insertItem(4, 0, QStringLiteral("e")); // at the end
    box->insertItem(9, 0, QStringLiteral("beyond")); // past the end: ignored
    // Removing "c" at 2 drops its selection, and focus on "d" moves from row 3 to row 2.
    box->removeItem(2); // "c", with its selection
    QCOMPARE(displayedTexts(*box), (QStringList{"a", "b", "d", "e"}));
    QCOMPARE(box->selectedCount(), 0);
    QCOMPARE(box->itemIndex(), 2);
    QCOMPARE(box->indexOf("c"), -1);
    QCOMPARE(box->indexOf("e"), 3);

    // setText updates both the displayed row and the lookup, so only the new text is found.
    box->setText(1, QStringLiteral("B"));
    QCOMPARE(box->displayedText(1), QStringLiteral("B"));
    QCOMPARE(box->indexOf("B"), 1);
    QCOMPARE(box->indexOf("b"), -1);
    QCOMPARE(box->rebuildCount(), rebuilds);

    {
        ColumnListBox::UpdateBracket bracket(box.get());
        // Inside the bracket, "first" at 0 gives first, a, B, d, e. removeItem(4) then takes "e",
        // leaving four items while the display keeps its old four rows.
        box->insertItem(0, 0, QStringLiteral("first"));
        box->removeItem(4);
        QCOMPARE(box->count(), 4);
        QCOMPARE(displayedTexts(*box), (QStringList{"a", "B", "d", "e"}));
    }
    QCOMPARE(displayedTexts(*box), (QStringList{"first", "a", "B", "d"}));
}

void TestColumnListBox::mouseClicksSelectAndEmitClicked()
{
    auto box = makeBox({"a", "b", "c", "d", "e", "f"});
    showBox(*box);
    QSignalSpy clicked(box.get(), &ColumnListBox::clicked);
    QWidget *viewport = box->viewport();

    // itemRect is in viewport coordinates, so events go to the viewport, not to the box.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box->itemRect(1).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(selectedRows(*box), QList<int>({1}));
    QCOMPARE(box->itemIndex(), 1);

    // Ctrl adds row 3 and makes it the anchor for a later Shift click.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, box->itemRect(3).center());
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(selectedRows(*box), QList<int>({1, 3}));
    QCOMPARE(box->itemIndex(), 3);

    // Shift selects from the last clicked row, dropping the others.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, box->itemRect(5).center());
    QCOMPARE(clicked.count(), 3);
    QCOMPARE(selectedRows(*box), QList<int>({3, 4, 5}));
    QCOMPARE(box->itemIndex(), 5);

    // Ctrl+Shift adds a range and keeps the rest.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, box->itemRect(0).center());
    // The Ctrl click made 0 the anchor, so Ctrl+Shift on 1 adds rows 0 and 1 to the kept 3, 4 and
    // 5.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, box->itemRect(1).center());
    QCOMPARE(selectedRows(*box), QList<int>({0, 1, 3, 4, 5}));

    // Ctrl on a selected row deselects it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, box->itemRect(4).center());
    QCOMPARE(selectedRows(*box), QList<int>({0, 1, 3, 5}));

    // A plain click selects the clicked row alone, even one already selected.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box->itemRect(3).center());
    QCOMPARE(selectedRows(*box), QList<int>({3}));
    // Every left click on a row emits once: three earlier clicks plus the four since give 7.
    QCOMPARE(clicked.count(), 7);
}

void TestColumnListBox::dragSelectsRange()
{
    auto box = makeBox({"a", "b", "c", "d", "e", "f"});
    showBox(*box);
    QSignalSpy clicked(box.get(), &ColumnListBox::clicked);
    QWidget *viewport = box->viewport();

    QTest::mousePress(viewport, Qt::LeftButton, {}, box->itemRect(1).center());
    // The move event is built by hand so that its buttons state carries the held left button.
    QMouseEvent move(QEvent::MouseMove, box->itemRect(4).center(), viewport->mapToGlobal(box->itemRect(4).center()),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QCOMPARE(clicked.count(), 0); // the gesture is not finished
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, box->itemRect(4).center());

    // A drag emits clicked once, at release. It selects from the pressed row to the row under the
    // release and puts focus there.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(selectedRows(*box), QList<int>({1, 2, 3, 4}));
    QCOMPARE(box->itemIndex(), 4);
}

void TestColumnListBox::dragBeyondTheEdgeScrollsAndExtends()
{
    auto box = makeBox();
    for (int i = 0; i < 200; ++i)
        box->addItem(0, QString::number(i));
    showBox(*box);
    QSignalSpy clicked(box.get(), &ColumnListBox::clicked);
    QWidget *viewport = box->viewport();
    // Rows that fit without scrolling. For a 180-pixel viewport, 180 / 16 would give 11.
    const int visibleRows = viewport->height() / box->itemHeight();

    QTest::mousePress(viewport, Qt::LeftButton, {}, box->itemRect(0).center());
    // 10 pixels below the bottom edge of the viewport, outside every visible row.
    const QPoint below(10, viewport->height() + 10);
    QMouseEvent move(
        QEvent::MouseMove, below, viewport->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // Held below the list, the selection keeps growing past the rows that were visible.
    QTRY_VERIFY(box->itemIndex() > visibleRows + 3);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);

    const int last = box->itemIndex();
    // A count of last + 1 together with rows 0 and last selected means the whole run from 0 to
    // last is selected.
    QCOMPARE(box->selectedCount(), last + 1);
    QVERIFY(box->isSelected(0));
    QVERIFY(box->isSelected(last));
    QVERIFY(box->viewport()->rect().contains(box->itemRect(last).center()));
    QCOMPARE(clicked.count(), 1);
}

void TestColumnListBox::clicksOutsideItemsAndOtherButtonsChangeNothing()
{
    auto box = makeBox({"a", "b"});
    showBox(*box);
    box->setSelected(0, true);
    QSignalSpy clicked(box.get(), &ColumnListBox::clicked);
    QWidget *viewport = box->viewport();

    // 30 pixels below the last row, yet still inside the viewport (checked next), so the click
    // hits empty list space rather than another widget.
    const QPoint belowItems(box->itemRect(1).center().x(), box->itemRect(1).bottom() + 30);
    QVERIFY(belowItems.y() < viewport->height());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, belowItems);
    QTest::mouseClick(viewport, Qt::RightButton, {}, box->itemRect(1).center());
    QTest::mouseClick(viewport, Qt::MiddleButton, {}, box->itemRect(1).center());

    // Neither the empty-space click nor the right and middle buttons emit or change the selection.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(selectedRows(*box), QList<int>({0}));
}

void TestColumnListBox::keyboardSelectionEmitsClicked_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("expectedSelection");
    QTest::addColumn<int>("expectedItemIndex");
    QTest::addColumn<bool>("emits");

    // Every row starts from: rows 0..5, row 2 selected and focused (the anchor), row 4 selected.
    QTest::newRow("down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << QList<int>({3}) << 3 << true;
    QTest::newRow("up") << int(Qt::Key_Up) << Qt::KeyboardModifiers() << QList<int>({1}) << 1 << true;
    QTest::newRow("right is down") << int(Qt::Key_Right) << Qt::KeyboardModifiers() << QList<int>({3}) << 3 << true;
    QTest::newRow("end") << int(Qt::Key_End) << Qt::KeyboardModifiers() << QList<int>({5}) << 5 << true;
    QTest::newRow("home") << int(Qt::Key_Home) << Qt::KeyboardModifiers() << QList<int>({0}) << 0 << true;
    // Shift+Down selects from anchor 2 to the new focus 3 and drops row 4.
    QTest::newRow("shift+down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier) << QList<int>({2, 3})
                                << 3 << true;
    // Shift+Home selects from anchor 2 up to row 0.
    QTest::newRow("shift+home") << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                << QList<int>({0, 1, 2}) << 0 << true;
    // Ctrl+Shift adds the range from 2 to 1 and keeps row 4.
    QTest::newRow("ctrl+shift+up keeps others")
        << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << QList<int>({1, 2, 4})
        << 1 << true;
    // Ctrl+Down moves only the focus to 3. It still emits, because focus changed through the
    // keyboard.
    QTest::newRow("ctrl+down moves focus only")
        << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<int>({2, 4}) << 3 << true;
    // Ctrl+Space toggles focused row 2 off and leaves row 4.
    QTest::newRow("ctrl+space toggles") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                        << QList<int>({4}) << 2 << true;
    QTest::newRow("space selects focused alone")
        << int(Qt::Key_Space) << Qt::KeyboardModifiers() << QList<int>({2}) << 2 << true;
    // Ctrl+A selects all six rows and leaves focus on 2.
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << QList<int>({0, 1, 2, 3, 4, 5}) << 2 << true;
    // Escape is the only row where nothing changes and nothing is emitted.
    QTest::newRow("escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << QList<int>({2, 4}) << 2 << false;
}

void TestColumnListBox::keyboardSelectionEmitsClicked()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, expectedSelection);
    QFETCH(int, expectedItemIndex);
    QFETCH(bool, emits);

    auto box = makeBox({"a", "b", "c", "d", "e", "f"});
    showBox(*box);
    QWidget *viewport = box->viewport();
    // Made by the user, so that the anchor of Shift is row 2, the row clicked last.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box->itemRect(4).center());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, box->itemRect(2).center());
    QCOMPARE(box->itemIndex(), 2);
    QCOMPARE(selectedRows(*box), QList<int>({2, 4}));

    // The spy is created after the setup clicks, so it counts only the key press.
    QSignalSpy clicked(box.get(), &ColumnListBox::clicked);
    // Keys go to the box's focus proxy, the widget that takes keyboard focus on its behalf.
    QTest::keyClick(box->focusProxy(), Qt::Key(key), modifiers);
    QCOMPARE(selectedRows(*box), expectedSelection);
    QCOMPARE(box->itemIndex(), expectedItemIndex);
    QCOMPARE(clicked.count(), emits ? 1 : 0);
}

void TestColumnListBox::typingDoesNotSearch()
{
    auto box = makeBox({"alpha", "Beta", "gamma"});
    showBox(*box);
    box->setItemIndex(0);
    QSignalSpy clicked(box.get(), &ColumnListBox::clicked);
    // "gam" would match "gamma" and "b" would match "Beta" if typing searched. Focus stays on row
    // 0 and nothing is selected.
    QTest::keyClicks(box->focusProxy(), "gam");
    QTest::keyClick(box->focusProxy(), Qt::Key_B);
    QCOMPARE(box->itemIndex(), 0);
    QCOMPARE(box->selectedCount(), 0);
    QCOMPARE(clicked.count(), 0);
}

void TestColumnListBox::programmaticChangesDoNotEmitClicked()
{
    auto box = makeBox({"a", "b", "c"});
    showBox(*box);
    QSignalSpy clicked(box.get(), &ColumnListBox::clicked);

    box->setSelected(1, true);
    box->selectAll();
    box->clearSelection();
    box->setItemIndex(2);
    box->addItem(1, "d");
    box->setImageValue(0, 2);
    box->beginUpdate();
    box->clear();
    box->addItem(0, "e");
    box->setSelected(0, true);
    box->endUpdate();
    box->clear();

    // None of the API calls, including those inside a bracket and the rebuilding clear, emit
    // clicked. Only user gestures do.
    QCOMPARE(clicked.count(), 0);
}

void TestColumnListBox::pictureDrawnInsideImageColumn()
{
    auto box = makeBox();
    // Picture 0 is 6 by 5 pixels. Picture 1 is 80 pixels wide, wider than the image column.
    box->setImages({solidPixmap(6, 5, PictureColour), solidPixmap(80, 5, PictureColour)});
    box->addItem(0, ""); // picture 0
    // Image values 8 and -1 have no picture, so their rows paint nothing in the image column.
    box->addItem(8, ""); // no such picture
    box->addItem(-1, ""); // no such picture
    box->addItem(1, ""); // wider than the column
    showBox(*box);
    // 60 pixels is the default width of the image column.
    QCOMPARE(box->imageColumnWidth(), 60);

    const QImage shot = box->viewport()->grab().toImage();
    const QRect first = box->itemRect(0);
    // The picture is drawn 2 pixels in and 1 down. A 6 by 5 picture then covers x 2 to 7 and y 1
    // to 5, so (2,1) and (7,5) are its corners, and (1,1), (2,0), (8,1) and (2,6) fall just
    // outside it.
    QCOMPARE(shot.pixelColor(first.left() + 2, first.top() + 1), PictureColour);
    QCOMPARE(shot.pixelColor(first.left() + 7, first.top() + 5), PictureColour);
    QCOMPARE(shot.pixelColor(first.left() + 1, first.top() + 1), BaseColour);
    QCOMPARE(shot.pixelColor(first.left() + 2, first.top()), BaseColour);
    QCOMPARE(shot.pixelColor(first.left() + 8, first.top() + 1), BaseColour);
    QCOMPARE(shot.pixelColor(first.left() + 2, first.top() + 6), BaseColour);

    for (int row : {1, 2}) {
        const QRect rect = box->itemRect(row);
        for (int x = rect.left(); x < rect.left() + 60; ++x)
            QCOMPARE(shot.pixelColor(x, rect.top() + 2), BaseColour);
    }

    // The wide picture is clipped at the column edge: x 59 is still picture, x 60 is background.
    const QRect wide = box->itemRect(3);
    QCOMPARE(shot.pixelColor(wide.left() + 59, wide.top() + 2), PictureColour);
    QCOMPARE(shot.pixelColor(wide.left() + 60, wide.top() + 2), BaseColour);
}

void TestColumnListBox::textColumnWidthLimitsText()
{
    // Eighty 'W' characters are wide enough to run past x 160 unless clipped.
    const QString longText(80, QChar('W'));
    // Reports any pixel that differs from the background at or right of fromX.
    const auto inkRightOf = [](const QImage &shot, const QRect &row, int fromX) {
        // The outermost pixels of the row are left out: they carry the focus outline.
        for (int x = fromX; x < row.right(); ++x) {
            for (int y = row.top() + 1; y < row.bottom(); ++y) {
                if (shot.pixelColor(x, y) != BaseColour)
                    return true;
            }
        }
        return false;
    };

    auto box = makeBox({longText});
    showBox(*box);
    QImage shot = box->viewport()->grab().toImage();
    // With the default width, text reaches past 160 pixels, so that default is not a 100-pixel
    // limit.
    QVERIFY(inkRightOf(shot, box->itemRect(0), 60 + 100));

    box->setTextColumnWidth(100);
    QCOMPARE(box->textColumnWidth(), 100);
    shot = box->viewport()->grab().toImage();
    QVERIFY(inkRightOf(shot, box->itemRect(0), 60));
    // The text column starts after the 60-pixel image column, so a 100-pixel limit clips all ink
    // past x 160.
    QVERIFY(!inkRightOf(shot, box->itemRect(0), 60 + 100));
}

void TestColumnListBox::selectedRowsUseSelectionColours()
{
    auto box = makeBox({"a", "b"});
    showBox(*box);
    box->setSelected(1, true);
    const QImage shot = box->viewport()->grab().toImage();
    const QRect unselected = box->itemRect(0);
    const QRect selected = box->itemRect(1);
    // 5 pixels in from the right edge is past the short text, so the pixel is pure background or
    // pure highlight.
    QCOMPARE(shot.pixelColor(unselected.right() - 5, unselected.center().y()), BaseColour);
    QCOMPARE(shot.pixelColor(selected.right() - 5, selected.center().y()), HighlightColour);
    // x 30 lies in the image column, so the highlight fills the whole row, not only the text.
    QCOMPARE(shot.pixelColor(selected.left() + 30, selected.center().y()), HighlightColour);
}

void TestColumnListBox::itemHeightIsConfigurable()
{
    auto box = makeBox({"a", "b", "c"});
    showBox(*box);
    QCOMPARE(box->itemHeight(), 16);
    QCOMPARE(box->itemRect(0).height(), 16);
    // The default height is 16, so row 1 starts 16 pixels below row 0.
    QCOMPARE(box->itemRect(1).top(), box->itemRect(0).top() + 16);

    box->setItemHeight(20);
    QCOMPARE(box->itemRect(0).height(), 20);
    // With height 20, row 2 starts 2 × 20 = 40 pixels below row 0.
    QCOMPARE(box->itemRect(2).top(), box->itemRect(0).top() + 40);
}

void TestColumnListBox::toolTipOfTheBoxCoversTheRows()
{
    auto box = makeBox({"alpha"});
    box->setToolTip("Pick some entries.");
    showBox(*box);
    const QPoint overRow = box->itemRect(0).center();
    // The help event goes to the viewport at a row's centre. The box's own tooltip is expected
    // there.
    QHelpEvent help(QEvent::ToolTip, overRow, box->viewport()->mapToGlobal(overRow));
    QApplication::sendEvent(box->viewport(), &help);
    // QTRY_COMPARE retries while events are processed, so the check does not depend on the tip
    // appearing synchronously.
    QTRY_COMPARE(QToolTip::text(), QString("Pick some entries."));
}

// A mark is kept per item beside the image value and follows the same rules: at once outside a
// bracket, at the outermost close inside one, and with its item when the list is cleared.
void TestColumnListBox::marksFollowTheBracketLikeImageValues()
{
    auto box = makeBox();
    // The fourth argument of addItem is the mark value. Leaving it out gives -1, no mark.
    box->addItem(2, "alpha", 10, 1);
    box->addItem(3, "Beta", 11); // no mark
    QCOMPARE(box->markValue(0), 1);
    QCOMPARE(box->markValue(1), -1);
    QCOMPARE(box->displayedMarkValue(0), 1);
    QCOMPARE(box->displayedMarkValue(1), -1);

    box->setSelected(1, true);
    box->setMarkValue(1, 2);
    QCOMPARE(box->displayedMarkValue(1), 2);
    QCOMPARE(box->rebuildCount(), 0); // incremental, like an image value
    QCOMPARE(selectedRows(*box), QList<int>({1}));

    {
        // Two nested guards. Both must close before the new mark and image value reach the
        // display.
        ColumnListBox::UpdateBracket outer(box.get());
        ColumnListBox::UpdateBracket inner(box.get());
        box->setMarkValue(0, 0);
        box->setImageValue(0, 5);
        QCOMPARE(box->markValue(0), 0);
        QCOMPARE(box->displayedMarkValue(0), 1);
    }
    QCOMPARE(box->displayedMarkValue(0), 0);
    QCOMPARE(box->displayedImageValue(0), 5); // the picture is not touched by its mark
    // Row 1's image value 3 is untouched by the mark set on it earlier.
    QCOMPARE(box->imageValue(1), 3);

    // Out of range: reads give -1, writes are ignored.
    box->setMarkValue(2, 1);
    box->setMarkValue(-1, 1);
    QCOMPARE(box->markValue(2), -1);
    QCOMPARE(box->markValue(-1), -1);
    QCOMPARE(box->displayedMarkValue(5), -1);
    QVERIFY(box->markRect(5).isEmpty());

    box->clear();
    box->addItem(0, "gamma");
    // A new item at index 0 after clear() has no mark, although the old item 0 had mark 1.
    QCOMPARE(box->markValue(0), -1);
}

// The mark stands at the column's right edge, 2 pixels in, centred in the row, beside the picture
// and clear of the text column; a value without a mark draws nothing there.
void TestColumnListBox::markDrawnAtTheRightOfTheImageColumn()
{
    auto box = makeBox();
    box->setImages({solidPixmap(40, 14, PictureColour)});
    // Three marks. The third is a null pixmap, so mark value 2 draws nothing.
    box->setMarks({solidPixmap(12, 12, MarkColour), solidPixmap(12, 12, OtherMarkColour), QPixmap()});
    // Empty text and key -1 keep the text column clear, so only picture and mark pixels appear.
    box->addItem(0, "", -1, 0);
    box->addItem(0, "", -1, 1);
    box->addItem(0, "", -1, -1); // no mark
    box->addItem(0, "", -1, 2); // a null picture
    box->addItem(0, "", -1, 7); // past the end
    showBox(*box);
    QCOMPARE(box->marks().size(), 3);

    const QImage shot = box->viewport()->grab().toImage();
    const QRect row = box->itemRect(0);
    const QRect mark = box->markRect(0);
    // The mark's left edge is 60 − 2 − 12 = 46 from the row's left. Its top is 2 because (16 − 12)
    // / 2 centres it in a 16-pixel row.
    QCOMPARE(mark, QRect(row.left() + 60 - 2 - 12, row.top() + 2, 12, 12));
    QCOMPARE(shot.pixelColor(mark.topLeft()), MarkColour);
    QCOMPARE(shot.pixelColor(mark.bottomRight()), MarkColour);
    QCOMPARE(shot.pixelColor(mark.right() + 1, mark.center().y()), BaseColour);
    QCOMPARE(shot.pixelColor(mark.left() - 1, mark.center().y()), BaseColour);
    QCOMPARE(shot.pixelColor(mark.left(), mark.top() - 1), BaseColour);
    // The 40-pixel picture, drawn 2 in, ends at x 41, before the mark starts at 46, so the two do
    // not overlap.
    QCOMPARE(shot.pixelColor(row.left() + 41, row.top() + 1), PictureColour); // the picture stays whole

    QCOMPARE(shot.pixelColor(box->markRect(1).center()), OtherMarkColour);
    for (int item : {2, 3, 4}) {
        QVERIFY(box->markRect(item).isEmpty());
        const QRect rect = box->itemRect(item);
        // From x 42 to 59, right of the picture, rows with no mark, a null mark or an out-of-range
        // mark stay background.
        for (int x = rect.left() + 42; x < rect.left() + 60; ++x)
            QCOMPARE(shot.pixelColor(x, rect.center().y()), BaseColour);
    }

    // A changed value is drawn at once.
    box->setMarkValue(0, 1);
    // setMarkValue outside a bracket repaints at once, without a rebuild.
    QCOMPARE(box->viewport()->grab().toImage().pixelColor(box->markRect(0).center()), OtherMarkColour);
}

void TestColumnListBox::markToolTipOverTheMarkOnly_data()
{
    // Over the mark, the mark tip is used first, then the row tip, then the box's tooltip. Over
    // the text column, the mark tip is never used.
    QTest::addColumn<bool>("overMark");
    QTest::addColumn<bool>("markHasText");
    QTest::addColumn<bool>("rowHasText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mark") << true << true << true << "mark of alpha (7)";
    QTest::newRow("mark without text shows the row's") << true << false << true << "row of alpha (7)";
    QTest::newRow("mark without text, row without text") << true << false << false << "Pick some entries.";
    QTest::newRow("text column shows the row's") << false << true << true << "row of alpha (7)";
    QTest::newRow("text column, row without text") << false << true << false << "Pick some entries.";
}

void TestColumnListBox::markToolTipOverTheMarkOnly()
{
    QFETCH(bool, overMark);
    QFETCH(bool, markHasText);
    QFETCH(bool, rowHasText);
    QFETCH(QString, expected);

    auto box = makeBox();
    box->setMarks({solidPixmap(12, 12, MarkColour)});
    box->addItem(0, "alpha", 7, 0);
    box->setToolTip("Pick some entries.");
    // Both callbacks get the item's key and text. An empty string means no tip, so the next source
    // is tried.
    box->setRowToolTip([rowHasText](qint64 key, const QString &text) {
        return rowHasText ? QStringLiteral("row of %1 (%2)").arg(text).arg(key) : QString();
    });
    box->setMarkToolTip([markHasText](qint64 key, const QString &text) {
        return markHasText ? QStringLiteral("mark of %1 (%2)").arg(text).arg(key) : QString();
    });
    showBox(*box);
    // A tip left from an earlier row is gone entirely before this one is asked for.
    QToolTip::hideText();
    QTRY_VERIFY(QToolTip::text().isEmpty());

    const QRect row = box->itemRect(0);
    // x 80 from the row's left lies in the text column, past the 60-pixel image column.
    const QPoint at = overMark ? box->markRect(0).center() : QPoint(row.left() + 80, row.center().y());
    QHelpEvent help(QEvent::ToolTip, at, box->viewport()->mapToGlobal(at));
    QApplication::sendEvent(box->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), expected);
    QToolTip::hideText();
}

void TestColumnListBox::hundredThousandItems()
{
    constexpr int Count = 100000;
    auto box = makeBox();
    // Eight equal 15 by 14 pictures. Each item uses i % 8, so every item has a picture.
    box->setImages(QList<QPixmap>(8, solidPixmap(15, 14, PictureColour)));
    showBox(*box);

    box->beginUpdate();
    for (int i = 0; i < Count; ++i)
        box->addItem(i % 8, QStringLiteral("site %1").arg(i));
    // No row is displayed until the bracket closes, even for 100000 items.
    QCOMPARE(box->displayedCount(), 0);
    // Focus is asked for inside the bracket on a row not yet displayed, and it is kept after the
    // rebuild.
    box->setItemIndex(0);
    box->endUpdate();

    QCOMPARE(box->count(), Count);
    QCOMPARE(box->displayedCount(), Count);
    // A single rebuild covers all 100000 adds.
    QCOMPARE(box->rebuildCount(), 1);
    QCOMPARE(box->itemIndex(), 0);
    QCOMPARE(box->indexOf("site 99999"), Count - 1);
    QCOMPARE(box->indexOf("site 54321"), 54321);
    QCOMPARE(box->displayedText(77777), QString("site 77777"));

    // The pattern of a long run: select all, freeze, store a result per item, thaw, then select
    // again row by row.
    box->selectAll();
    QCOMPARE(box->selectedCount(), Count);
    box->beginUpdate();
    for (int i = 0; i < Count; ++i)
        box->setImageValue(box->indexOf(box->text(i)), 2);
    // The display is unchanged inside the bracket, so the selection of all rows remains until it
    // closes.
    QCOMPARE(box->selectedCount(), Count);
    box->endUpdate();
    QCOMPARE(box->selectedCount(), 0);
    for (int i = 0; i < Count; i += 2)
        box->setSelected(i, true);
    // Every even row from 0 to 99998 gives 50000 selected rows.
    QCOMPARE(box->selectedCount(), Count / 2);
    QVERIFY(box->isSelected(Count - 2));
    QVERIFY(!box->isSelected(Count - 1));
    QCOMPARE(box->displayedImageValue(Count - 1), 2);

    // The last rows can be reached and painted.
    box->setItemIndex(Count - 1);
    const QRect last = box->itemRect(Count - 1);
    QVERIFY(box->viewport()->rect().contains(last.center()));
    const QImage shot = box->viewport()->grab().toImage();
    // The picture's top-left pixel at (2,1), as in pictureDrawnInsideImageColumn, shows that the
    // last row was painted after scrolling.
    QCOMPARE(shot.pixelColor(last.left() + 2, last.top() + 1), PictureColour);
}

// The generated moc file is included after this because TestColumnListBox declares Q_OBJECT in
// this .cpp, so its meta-object code must be compiled here.
PELLWICK_TEST_MAIN(TestColumnListBox)
#include "tst_columnlistbox.moc"
