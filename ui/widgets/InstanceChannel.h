#pragma once

// The local socket through which a second start of the program asks the
// running one to come to the front. It lives beside the instance lock in a
// folder only the user can reach, and only the lock holder listens on it.

#include <QObject>
#include <QString>

class QLocalServer;

class CInstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit CInstanceChannel(QObject* parent = nullptr);
    // Listens on the socket path (a stale socket left by a crashed run is
    // removed first; call only while holding the instance lock).
    bool Listen(const QString& path);
    // Second start: asks the instance on the path to come forward. False when
    // nobody answered within the timeout.
    static bool SendActivate(const QString& path, int timeoutMs = 2000);

signals:
    void activateRequested();

private:
    QLocalServer* m_server;
};
