#pragma once
// The page of the error book and the favourites ("/error_page" opens the error book first,
// "/collect_page" the favourites): which of the two the card shows.
#include "app/startup/app_context.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ErrorCollectState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // 0: "我的错题", 1: "我的收藏".
    Q_PROPERTY(int currTab READ currTab NOTIFY currTabChanged)
public:
    // The first tab comes from the route the page was opened with (the navigator's current one,
    // read as the state is made: from its context, or from classBegin() for a state QML makes).
    explicit ErrorCollectState(QObject *parent = nullptr);
    explicit ErrorCollectState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    int currTab() const { return m_tab; }
    static int initialTabOf(const QString &route);
    // A tap on a switch button; the chosen one again changes nothing.
    Q_INVOKABLE void selectTab(int tab);

    void classBegin() override;
    void componentComplete() override {}

signals:
    void currTabChanged();

private:
    void readTab(const AppContext &context);

    AppContextLink m_context;
    int m_tab = 0;
};
