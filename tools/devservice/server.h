#pragma once
// The HTTP side of the local service: parses requests, records them, applies the scripted
// behaviour of /__dev/script and dispatches to the routes registered in DevService.
#include "devservice.h"

#include <QAbstractHttpServer>
#include <QHash>

class QHttpServerRequest;
class QTcpSocket;

class DevHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit DevHttpServer(DevService &service, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Script
    {
        Json rule;
        int used = 0;
        int remaining = -1; // -1: until reset
    };

    DevRequest parse(const QHttpServerRequest &request) const;
    DevReply dispatch(const DevRequest &r);
    void installControl();
    Script *scriptFor(const DevRequest &r);
    void answer(const QHttpServerRequest &request, QTcpSocket *socket, const DevReply &reply, int delayMs);

    DevService &m_service;
    Json m_log = Json::array();
    QHash<QString, Script> m_scripts;
};
