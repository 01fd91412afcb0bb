#pragma once
// The page of the error book and the favourites ("/error_page" opens the error book first,
// "/collect_page" the favourites): which of the two the card shows.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ErrorCollectState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // 0: "我的错题", 1: "我的收藏".
    Q_PROPERTY(int currTab READ currTab NOTIFY currTabChanged)
public:
    // The first tab comes from the route the page was opened with.
    explicit ErrorCollectState(QObject *parent = nullptr);

    int currTab() const { return m_tab; }
    static int initialTabOf(const QString &route);
    // A tap on a switch button; the chosen one again changes nothing.
    Q_INVOKABLE void selectTab(int tab);

signals:
    void currTabChanged();

private:
    int m_tab = 0;
};
