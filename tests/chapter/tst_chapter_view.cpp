// Stand-in until the chapter page's view test lands on this branch.
#include <QtTest>
class TestChapterView : public QObject
{
    Q_OBJECT
private slots:
    void pending() { QSKIP("the view test is merged later"); }
};
QTEST_MAIN(TestChapterView)
#include "tst_chapter_view.moc"
