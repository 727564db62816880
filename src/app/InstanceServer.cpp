/*
 * Carries the show flag between two starts of the application over a local socket. The constructor
 * listens and hands new connections to accept(), whose handlers gather bytes, cut them into lines
 * and pass each parsed flag to the callback. send() is the other end and blocks in short waits,
 * needing no event loop.
 */
#include "app/InstanceServer.h"

#include <QByteArray>
#include <QLocalSocket>

#include "app/InstanceMessage.h"

namespace dravik {

InstanceServer::InstanceServer(const std::string& socketPath, std::function<void(bool show)> onMessage)
    : m_server(std::make_unique<QLocalServer>()), m_onMessage(std::move(onMessage)) {
    const QString path = QString::fromStdString(socketPath);
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, [this] { accept(); });
    m_server->listen(path);
}

InstanceServer::~InstanceServer() { close(); }

std::string InstanceServer::errorString() const {
    return m_server ? m_server->errorString().toStdString() : std::string("closed");
}

void InstanceServer::close() {
    if (!m_server) return;
    m_server->close();
    // Accepted sockets are children of the server, so they go with it and no handler holding
    // `this` outlives it.
    m_server.reset();
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Shared with the handler, so a line split over several reads waits here for its newline.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (qsizetype end = buffer->indexOf('\n'); end >= 0; end = buffer->indexOf('\n')) {
                const QByteArray line = buffer->left(end);
                buffer->remove(0, end + 1);
                if (const auto show = InstanceMessage::parse(std::string_view(line.constData(), line.size())))
                    m_onMessage(*show);
            }
            // Only the unfinished rest is measured here; parse() checks the length of complete
            // lines.
            if (static_cast<std::size_t>(buffer->size()) > InstanceMessage::kMaxLineBytes) {
                buffer->clear();
                socket->abort();
            }
        });
    }
}

bool InstanceServer::send(const std::string& socketPath, bool show, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(timeoutMs)) return false;
    const std::string line = InstanceMessage::encode(show);
    socket.write(line.data(), static_cast<qint64>(line.size()));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    // The disconnect may already have completed, and then there is nothing to wait for.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

}  // namespace dravik
