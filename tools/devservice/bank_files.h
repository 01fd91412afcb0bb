#pragma once
// What the bank area and the files area share: where the sample banks lie, and the bank as it
// is served.
#include <QByteArray>
#include <QString>

class DevService;

// The folder of questions_<exam>.db (from --banks, else the build tree's samples beside the
// binary); empty when there is none. Its pictures/ folder holds the pictures the banks show.
QString devBanksDir(DevService &s);

// The bank file to serve: pictures stored as paths on the service host (src="/files/...") get
// this service's address in front, so a client loads them from here. Other bytes are returned
// unchanged.
QByteArray devServedBank(DevService &s, const QByteArray &bankFile);
