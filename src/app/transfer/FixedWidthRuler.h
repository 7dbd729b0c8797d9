#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

// The first lines of a fixed-width text file under a ruler of character positions. A click
// between two characters sets a break there (a new field begins at that position); a click on a
// break removes it. Breaks are drawn as lines down through the text.
class FixedWidthRuler : public QWidget
{
    Q_OBJECT

public:
    explicit FixedWidthRuler(QWidget *parent = nullptr);

    void setLines(const QStringList &lines);
    QStringList lines() const { return m_lines; }
    void setBreaks(const QList<int> &breaks);
    QList<int> breaks() const { return m_breaks; }
    // Whether clicks set breaks (fixed width) or the lines are only shown (delimited text).
    void setRulerVisible(bool visible);
    bool isRulerVisible() const { return m_rulerVisible; }

    // Sets or removes the break at character position `position` (as a click there does).
    void toggleBreak(int position);
    // The character position a click at `x` (in widget coordinates) means.
    int positionAt(int x) const;
    // Where position `position` is drawn.
    int xOf(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void breaksChanged(const QList<int> &breaks);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int charWidth() const;
    int rulerHeight() const;
    int longestLine() const;

    QStringList m_lines;
    QList<int> m_breaks;
    bool m_rulerVisible = true;
};
